/*
 * Holds two constant sets of settings, one for each program, and finds the one in force by asking
 * the current application object. Both are function-local statics, built on the first call and
 * kept until exit, so callers may hold on to the references.
 */
#include "app/ProgramConfig.h"

#include "app/App.h"

const ProgramConfig& ProgramConfig::Application() {
    static const ProgramConfig config{.processName = kApplicationProcessName,
                                      .isEngine = false,
                                      .controlsEngine = true,
                                      .writesPreferences = true,
                                      .reportsActivity = true,
                                      .watchesApplication = false,
                                      .alwaysSuspends = false,
                                      .quitsOnUnhandledException = false,
                                      .showsAuthorizePicture = true,
                                      .deletesRejectedKeychainLogin = true};
    return config;
}

const ProgramConfig& ProgramConfig::Engine() {
    // Each flag here is the opposite of its value in Application(). A new field needs a line in
    // both lists: one left out is silently false or null.
    static const ProgramConfig config{.processName = kEngineProcessName,
                                      .isEngine = true,
                                      .controlsEngine = false,
                                      .writesPreferences = false,
                                      .reportsActivity = false,
                                      .watchesApplication = true,
                                      .alwaysSuspends = true,
                                      .quitsOnUnhandledException = true,
                                      .showsAuthorizePicture = false,
                                      .deletesRejectedKeychainLogin = false};
    return config;
}

const ProgramConfig& ProgramConfig::Running() {
    // The cast gives null both without an application object and with one that is not an App;
    // either way the application's settings apply.
    auto* app = dynamic_cast<App*>(fw::Application::current());
    return app ? app->program() : Application();
}
