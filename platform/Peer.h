#pragma once
// The hook through which a real widget (platform/qt) mirrors a model object.
// The model owns its peer, so no widget outlives the object it shows; the peer
// learns of every property change by name and reports the user's actions back
// through the model's user...() methods.
#include <memory>
#include <string_view>

namespace fw {

class Peer {
public:
    virtual ~Peer() = default;
    // The named property of the model object changed ("Text", "Left", "Rows", ...).
    virtual void changed(std::string_view property) = 0;
    // A command that the widget carries out itself ("Copy", "Paste", ...,
    // where it keeps state the model does not see); false leaves it to the model.
    virtual bool perform(std::string_view /*command*/) { return false; }
};

class UiObject {
public:
    UiObject() = default;
    UiObject(const UiObject&) = delete;
    UiObject& operator=(const UiObject&) = delete;
    virtual ~UiObject() = default;

    Peer* peer() const { return peer_.get(); }
    void setPeer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }

protected:
    void changed(std::string_view property) {
        if (peer_) peer_->changed(property);
    }

private:
    std::unique_ptr<Peer> peer_;
};

} // namespace fw

// A plain property of a model object: Name() reads it, setName(v) writes it and
// tells the peer when the value really changed.
#define FW_PROPERTY(Type, Name, initial)                                     \
public:                                                                      \
    const Type& Name() const { return Name##_; }                             \
    void set##Name(const Type& value) {                                      \
        if (Name##_ == value) return;                                        \
        Name##_ = value;                                                     \
        changed(#Name);                                                      \
    }                                                                        \
                                                                             \
private:                                                                     \
    Type Name##_ = initial;                                                  \
                                                                             \
public:
