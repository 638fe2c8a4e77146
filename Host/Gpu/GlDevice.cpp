#include "Host/Gpu/GlDevice.h"

namespace host::gpu {
namespace {
class GlFactoryImpl : public Factory {
 public:
  Result CreateDevice(DriverType, const FeatureLevel*, uint32_t, std::unique_ptr<Device>*) override { return kFail; }
};
}  // namespace
Factory& GlFactory() {
  static GlFactoryImpl factory;
  return factory;
}
}  // namespace host::gpu
