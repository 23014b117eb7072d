#include "app/ProgramConfig.h"

const ProgramConfig& ProgramConfig::Application() {
    static const ProgramConfig config{.processName = kApplicationProcessName,
                                      .isEngine = false,
                                      .controlsEngine = true,
                                      .writesPreferences = true,
                                      .reportsActivity = true,
                                      .watchesApplication = false,
                                      .alwaysSuspends = false,
                                      .quitsOnUnhandledException = false};
    return config;
}

const ProgramConfig& ProgramConfig::Engine() {
    static const ProgramConfig config{.processName = kEngineProcessName,
                                      .isEngine = true,
                                      .controlsEngine = false,
                                      .writesPreferences = false,
                                      .reportsActivity = false,
                                      .watchesApplication = true,
                                      .alwaysSuspends = true,
                                      .quitsOnUnhandledException = true};
    return config;
}
