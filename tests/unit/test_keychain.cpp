// The plug-ins' keychain classes over the simulated keychains.
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/KeychainManagerMBS.h"
#include "platform/sim/SimWorld.h"

using fw::KeychainManagerMBS;

// A null keychain means different things by call: AllItems searches both keychains, while
// FindGenericPassword and AddGenericPassword use the default one.
TEST(Keychain, FrontsReachTheKeychainTheyNameAndRefuseWhatTheyCannotDo) {
    fw::sim::SimWorld world;
    auto& kc = *world.keychain;
    kc.put("login", "Velloran", "a", "pw-a");
    kc.put("other", "Velloran", "b", "pw-b");
    EXPECT_EQ(KeychainManagerMBS::AllItems(nullptr, "genp").size(), 2u);
    auto login = KeychainManagerMBS::Default();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(KeychainManagerMBS::AllItems(login, "genp").size(), 1u);
    EXPECT_TRUE(KeychainManagerMBS::AllItems(nullptr, "inet").empty());
    // Filled beforehand to prove that a failed search empties the output instead of leaving an old
    // password in it.
    std::string data = "stale";
    EXPECT_EQ(KeychainManagerMBS::FindGenericPassword(nullptr, "Velloran", "b", data), nullptr) << "default only";
    EXPECT_EQ(data, "");
    ASSERT_NE(KeychainManagerMBS::FindGenericPassword(nullptr, "Velloran", "a", data), nullptr);
    EXPECT_EQ(data, "pw-a");
    // Only the query of a generic password by account and service is offered.
    EXPECT_THROW(KeychainManagerMBS::DeleteItem({{KeychainManagerMBS::kSecClass, "inet"},
                                                 {KeychainManagerMBS::kSecAttrAccount, "a"},
                                                 {KeychainManagerMBS::kSecAttrService, "Velloran"}}),
                 fw::KeychainException);
    // The right class is not enough: without account and service the query is refused, so it
    // cannot delete every generic password.
    EXPECT_THROW(KeychainManagerMBS::DeleteItem({{KeychainManagerMBS::kSecClass, "genp"}}), fw::KeychainException);
    // Both refused deletions must have left the two items in place.
    EXPECT_EQ(kc.items.size(), 2u);
    KeychainManagerMBS::AddGenericPassword(nullptr, "Velloran", "c", "pw-c");
    // The same service and account a second time raises instead of replacing the password.
    EXPECT_THROW(KeychainManagerMBS::AddGenericPassword(nullptr, "Velloran", "c", "again"), fw::KeychainException);
    // With no default keychain, Default() gives null, and the null that worked for account c above
    // now has nowhere to store the item.
    kc.hasDefault = false;
    EXPECT_EQ(KeychainManagerMBS::Default(), nullptr);
    EXPECT_THROW(KeychainManagerMBS::AddGenericPassword(nullptr, "Velloran", "d", "x"), fw::KeychainException);
}
