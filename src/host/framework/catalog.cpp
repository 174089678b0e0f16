#include "host/framework/catalog.h"

namespace mbx::host::framework {

namespace {
std::shared_ptr<const DatasetCatalog>& DefaultCatalogSlot() {
  static std::shared_ptr<const DatasetCatalog> catalog;
  return catalog;
}
}  // namespace

void SetDefaultCatalog(std::shared_ptr<const DatasetCatalog> catalog) { DefaultCatalogSlot() = std::move(catalog); }
std::shared_ptr<const DatasetCatalog> DefaultCatalog() { return DefaultCatalogSlot(); }

}  // namespace mbx::host::framework
