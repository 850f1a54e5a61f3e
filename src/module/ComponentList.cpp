// The module's components, registered while the module loads, in this order.
#include "downloadwrapper/Downloadwrapper.h"
#include "gamefixer/GameFixer.h"
#include "messagebox/VexoMessageBox.h"
#include "update/Update.h"

namespace Brisa {
namespace {

const ComponentRegistration g_downloadWrapper(CDownloadwrapper::kId, &CDownloadwrapper::Create);
const ComponentRegistration g_gameFixer(GameFixer::kId, &GameFixer::Create);
const ComponentRegistration g_messageBox(CVexoMessageBox::kId, &CVexoMessageBox::Create);
const ComponentRegistration g_update(CUpdate::kId, &CUpdate::Create);

}  // namespace
}  // namespace Brisa
