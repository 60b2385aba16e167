#pragma once
// A D-Bus object through which the end-to-end test looks at and drives the running
// application. It exists only in builds made with QUARNEL_TEST_INTERFACE, and even there
// is exported only when QUARNEL_STUDIO_TEST=1 is in the environment.

#include <memory>

typedef struct _GDBusConnection GDBusConnection;

namespace quarnel::app::studio {

class StudioApplication;

class TestInterface {
 public:
  static constexpr const char* kObjectPath = "/studio/quarnel/Studio/Test";
  static constexpr const char* kInterfaceName = "studio.quarnel.Studio.Test";

  static std::unique_ptr<TestInterface> export_if_enabled(StudioApplication& app,
                                                          GDBusConnection* bus);
  ~TestInterface();

 private:
  TestInterface(StudioApplication& app, GDBusConnection* bus);
  StudioApplication& app_;
  GDBusConnection* bus_ = nullptr;
  unsigned registration_ = 0;
};

}  // namespace quarnel::app::studio
