#pragma once
// A simulated world with the application object in it, its preferences store
// on the world's own Application Support folder, and the engine not needed
// unless a test says so; as a fixture, or as a world a table test makes for
// each of its cases.
#include <functional>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "authorize/Authorize.h"
#include "platform/sim/SimWorld.h"
#include "prefs/PreferencesItem.h"
#include "tests/helpers/AuthorizeTestAccess.h"

struct AppWorld {
    AppWorld() {
        app = std::make_unique<App>();
        app->pref = std::make_shared<PreferencesItem>();
        app->pref->initApplicationSupportPrefFile("Velloran");
        app->deniceValue = "16";
    }

    // The command lines the shell was given, those starting with prefix only
    // when one is given.
    std::vector<std::string> commands(const std::string& prefix = "") const {
        std::vector<std::string> out;
        for (const auto& c : world.shell->commands)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    void clearCommands() { world.shell->commands.clear(); }

    // What the preferences file holds now, read by a store of its own.
    std::string storedPreference(const std::string& key) {
        PreferencesItem fresh;
        fresh.initApplicationSupportPrefFile("Velloran");
        return fresh.GetPrefString(key, "<absent>");
    }

    static std::string pid(int32_t p) { return std::to_string(p); }

    // The authorisation window holds an administrator's credentials, and su
    // takes the password and ends: each privileged run leaves its command in
    // su's command line. duringSudo runs while the privileged command does.
    void holdCredentials() {
        auto auth = Authorize::Instance();
        AuthorizeTestAccess::LoginName(*auth) = "admin";
        AuthorizeTestAccess::Password(*auth) = "right";
        auth->Ready = true;
        world.shell->on("/usr/bin/su ")
            .echo(false)
            .output("Password:")
            .waitLine([](const std::string&) { return std::string("\r\n"); })
            .echo(true)
            .outputFrom([this] {
                if (duringSudo) duringSudo();
                return std::string();
            })
            .exit(0);
    }
    std::function<void()> duringSudo;

    fw::sim::SimWorld world;
    std::unique_ptr<App> app;
    const int32_t own = 100; // the simulated desktop's own process, named Velloran
};

class AppFixture : public ::testing::Test, public AppWorld {};
