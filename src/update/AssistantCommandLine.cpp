#include "update/AssistantCommandLine.h"

#include "util/CommandLineBuilder.h"

namespace Brisa {

std::wstring BuildAssistantCommandLine(const AssistantCommandLineValues& values) {
  CommandLineBuilder line;
  line.AppendQuoted(values.assistantPath);
  line.AppendRaw(L"-m").AppendQuotedList({values.backupPattern, values.gameDirectory});
  line.AppendRaw(L"-e").AppendQuoted(values.launcherPath);
  // An empty user number still adds its blank: "-q  -s".
  line.AppendRaw(L"-q").AppendRaw(IsDigitsOnly(values.userNumber) ? values.userNumber : std::wstring());
  // Written as a signed decimal: 0x10 becomes "16" and 0xFFFFFFFF becomes "-1".
  line.AppendRaw(L"-s").AppendQuoted(std::to_wstring(static_cast<int>(values.serviceId)));
  line.AppendRaw(L"-i").AppendQuotedList({values.dns, values.port, values.qosId, values.versionServer});
  line.AppendRaw(L"-g").AppendQuoted(values.projectName);
  if (values.hasVersionEntries) line.AppendRaw(L"-v").AppendQuoted(values.versionEntries);
  return line.Text();
}

}  // namespace Brisa
