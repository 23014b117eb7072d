/*
 * Static forwarders that hand a test the fields of an Authorize object by reference and call its
 * methods singly, holding no state themselves.
 */
#pragma once
// What tests read and call of the authorisation window's protected side.
#include <string>

#include "authorize/Authorize.h"

// Derives from nothing, so it reaches protected members only through a friend declaration in
// Authorize, which must keep the same name.
struct AuthorizeTestAccess {
    // A reference into the object, not a copy: a test can also assign through it, and it must not
    // outlive a.
    static std::string& LoginName(Authorize& a) { return a.LoginName; }
    static std::string& Password(Authorize& a) { return a.Password; }
    static int32_t& PasswordTimeout(Authorize& a) { return a.PasswordTimeout; }
    static std::string& SudoResult(Authorize& a) { return a.SudoResult; }
    static std::string& MyPID(Authorize& a) { return a.MyPID; }
    static std::string& DetailsCommand(Authorize& a) { return a.DetailsCommand; }
    static int32_t Check(Authorize& a, const std::string& user, const std::string& pw) {
        return a.ValidatePassword(user, pw);
    }
    static std::string Shortname(Authorize& a) { return a.lGetShortname(); }
    static std::string Escape(Authorize& a, const std::string& s) { return a.EscapeMetaCharacters(s); }
    // Needs no object, since the member it calls is static.
    static std::string Fold(const std::string& s) { return Authorize::RemoveInternationalCharacters(s); }
    static void Console(Authorize& a, const std::string& s) { a.lWritetoConsole(s); }
    static void BadPass(Authorize& a, int32_t code) { a.DoBadPass(code); }
    static std::string AppName(Authorize& a) { return a.lGetMyApplicationName(); }
    static int32_t AppPID(Authorize& a) { return a.lGetMyApplicationPID(); }
};
