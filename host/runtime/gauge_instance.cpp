/*
 * Forwards each public call of GaugeInstance to the GaugeServices object its Impl holds, so
 * lifecycle, mouse and log behaviour all live there. Loading goes through Impl::load, which maps
 * the module into Impl's machine and creates that object. The accessors for the machine, base,
 * header and environment read Impl fields directly.
 */
#include "host/runtime/gauge_instance.h"

#include "host/runtime/gauge_runtime.h"

namespace gh {

GaugeInstance::GaugeInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<GaugeInstance> GaugeInstance::load(const std::string& path,
                                                   HostEnvironment& env,
                                                   RuntimeOptions options) {
  // read_module turns any parse error into LoadError, so both overloads fail the same way.
  return load(read_module(path), path, env, options);
}

std::unique_ptr<GaugeInstance> GaugeInstance::load(const PeImage& module,
                                                   const std::string& path,
                                                   HostEnvironment& env,
                                                   RuntimeOptions options) {
  auto impl = std::make_unique<Impl>(env, options);
  impl->load(path, module);
  // new is used because the constructor is private, where std::make_unique could not reach it.
  return std::unique_ptr<GaugeInstance>(new GaugeInstance(std::move(impl)));
}

// Destroying Impl destroys its gauge before its machine, so the kill and module_deinit run by the
// GaugeServices destructor still have a machine to run on.
GaugeInstance::~GaugeInstance() = default;

const GaugeInfo& GaugeInstance::info() const {
  GaugeInfo& info = impl_->info;
  // Copied in on each call, since the size stays 0 x 0 until install.
  info.background_width = impl_->gauge->background_width();
  info.background_height = impl_->gauge->background_height();
  return info;
}

bool GaugeInstance::install() { return impl_->gauge->install(); }
bool GaugeInstance::initialize() { return impl_->gauge->initialize(); }
bool GaugeInstance::update() { return impl_->gauge->update(); }
bool GaugeInstance::generate(uint32_t phase) { return impl_->gauge->generate(phase); }
bool GaugeInstance::draw() { return impl_->gauge->draw(); }
bool GaugeInstance::kill() { return impl_->gauge->kill(); }
bool GaugeInstance::frame() { return impl_->gauge->frame(); }
bool GaugeInstance::installed() const { return impl_->gauge->installed(); }
bool GaugeInstance::faulted() const { return impl_->gauge->faulted(); }
const std::string& GaugeInstance::fault_message() const { return impl_->gauge->fault_message(); }

const std::vector<ElementState>& GaugeInstance::elements() const {
  return impl_->gauge->elements();
}

const Image* GaugeInstance::image(uint32_t resource_id) const {
  return impl_->gauge->image(resource_id);
}

std::vector<MouseArea> GaugeInstance::mouse_areas() const { return impl_->gauge->mouse_areas(); }
ClickResult GaugeInstance::click(int x, int y) { return impl_->gauge->click(x, y); }

const std::vector<ServiceCall>& GaugeInstance::service_calls() const {
  return impl_->gauge->service_calls();
}
std::set<uint32_t> GaugeInstance::variables_read() const { return impl_->gauge->variables_read(); }
void GaugeInstance::clear_service_calls() { impl_->gauge->clear_service_calls(); }
void GaugeInstance::set_boundary_log(BoundaryLog* log) { impl_->gauge->set_boundary_log(log); }
HostEnvironment& GaugeInstance::environment() { return impl_->env; }
Machine& GaugeInstance::machine() { return impl_->machine; }
uint32_t GaugeInstance::module_base() const { return impl_->base; }
uint32_t GaugeInstance::header_address() const { return impl_->header; }

uint32_t GaugeInstance::root_element() const {
  try {
    // root() throws when the element_list variable is unmapped; here that becomes 0, so callers
    // can poll without catching.
    return impl_->gauge->root();
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace gh
