#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Exceptions.h"
#include "platform/linux/LinuxSystem.h"

TEST(LinuxSystem, BelievesItRunsOn1095) {
    fw::linux_backend::LinuxSystem sys;
    EXPECT_EQ(sys.gestalt("sysv"), 0x1095);
    EXPECT_EQ(sys.gestalt("sys1"), 10);
    EXPECT_EQ(sys.gestalt("sys2"), 9);
    EXPECT_EQ(sys.gestalt("sys3"), 5);
    EXPECT_THROW(sys.gestalt("cpuf"), fw::RuntimeException);
    EXPECT_EQ(sys.executableDisplayName(), "integration_tests");
}

TEST(LinuxSystem, ConfigFolderFollowsXdg) {
    fw::linux_backend::LinuxSystem sys;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/elsewhere/cfg", 1);
    EXPECT_EQ(sys.specialFolderPath(fw::SpecialFolderKind::ApplicationData), "/elsewhere/cfg");
    EXPECT_EQ(sys.specialFolderPath(fw::SpecialFolderKind::Preferences), "/elsewhere/cfg");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(sys.specialFolderPath(fw::SpecialFolderKind::ApplicationData), "/home/someone/.config");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(sys.specialFolderPath(fw::SpecialFolderKind::Preferences), "/home/someone/.config");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}
