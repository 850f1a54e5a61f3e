#pragma once
// The configuration data of a version as the launcher reads it: a data
// object whose GetTable answers a table of the values 1, 11 and 12 and of the
// rows (1001, 1009, 1010). The data object belongs to the updater and lives
// as long as it; each table belongs to whoever asked for it and ends with its
// Release.
#include <memory>

#include "VersionManifest.h"
#include "interfaces/IUpdateConfigData.h"

namespace BrisaFactory {

class ConfigDataObject final : public Brisa::IUpdateConfigData {
 public:
  explicit ConfigDataObject(std::shared_ptr<const VexoManifest::ConfigData> data) : m_data(std::move(data)) {}

  void DataReserved0() override {}  // 0
  void DataReserved1() override {}  // 1
  void DataReserved2() override {}  // 2
  void DataReserved3() override {}  // 3
  void DataReserved4() override {}  // 4
  void DataReserved5() override {}  // 5
  void DataReserved6() override {}  // 6
  Brisa::IUpdateConfigTable* GetTable() override;  // 7

 private:
  std::shared_ptr<const VexoManifest::ConfigData> m_data;
};

}  // namespace BrisaFactory
