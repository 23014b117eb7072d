#pragma once
// Which of the two programs built from these sources is running, and the few
// things the engine does differently. Everything not named here is the same
// code in both; each place that differs asks App::Instance().program().
#include <cstdint>

struct ProgramConfig {
    // The program's process name: the one "/usr/bin/killall" addresses.
    const char* processName;
    // The engine: started by the application, no window shown, no
    // administrator rights (always SuspendOnlyMode), no priority changes.
    bool isEngine;
    // Starts and stops the engine around bulk changes (the application).
    bool controlsEngine;
    // Writes the shared preferences file. The engine's settings are a
    // snapshot from its start: written back they would overwrite newer ones.
    bool writesPreferences;
    // Lines in the main window's message log, the CPU report and the badge.
    bool reportsActivity;
    // Quits once the application's process has gone (the engine's watchdog).
    bool watchesApplication;
    // Suspends the application left behind and breathes on every system
    // version; the application does both only where no engine runs.
    bool alwaysSuspends;
    // An exception that escapes an event handler, or fails the front
    // application check, quits the program (status 1) through its close
    // sequence, which resumes every process: an engine left running without
    // its timer would keep applications stopped.
    bool quitsOnUnhandledException;
    // The authorisation window shows the 32x32 product picture.
    bool showsAuthorizePicture;
    // A login kept in the keychain that the administrator check rejects is
    // deleted, so that the next start asks again.
    bool deletesRejectedKeychainLogin;

    static const ProgramConfig& Application();
    static const ProgramConfig& Engine();
    // The configuration of the application object in force; the
    // application's when there is none.
    static const ProgramConfig& Running();
};

// Process names the two programs go by.
inline constexpr const char* kApplicationProcessName = "Velloran";
inline constexpr const char* kEngineProcessName = "VelloranEngine";
