// The Core Foundation wrappers: ownership, type checks, conversions.
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cmath>

#include "corefoundation/CFArray.h"
#include "corefoundation/CFBundle.h"
#include "corefoundation/CFData.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFScalars.h"
#include "corefoundation/CFStatics.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFURL.h"
#include "platform/Dictionary.h"
#include "platform/Exceptions.h"

using namespace CoreFoundation;
using fw::Variant;

namespace {

// Returns a shared_ptr because comparisons, containers and lookups in these tests take their
// operands that way; the wrapper owns the new string.
std::shared_ptr<CFString> S(const std::string& t) { return std::make_shared<CFString>(t); }
std::shared_ptr<CFNumber> N(int32_t v) { return std::make_shared<CFNumber>(Variant(v)); }
// Follows the Create rule: the caller owns one reference and must either CFRelease it or hand it
// to a wrapper by passing true.
CFStringRef rawString(const char* t) { return CFStringCreateWithCString(nullptr, t, kCFStringEncodingUTF8); }

} // namespace

// NewObject picks the wrapper class from the object's run-time type. The second argument says
// whether the caller's reference is handed over, the third which mutability the wrapper gets.
TEST(CFType, NewObjectOwnershipAndClasses) {
    // A null handle still gives a wrapper object, so callers test IsNULL() rather than the
    // pointer, and the queries below answer with zero or empty values instead of throwing.
    auto nil = CFType::NewObject(nullptr, false, 0);
    ASSERT_NE(nil, nullptr);
    EXPECT_TRUE(nil->IsNULL());
    EXPECT_EQ(CFType::TypeValue(nil->TypeID()), 0u);
    EXPECT_EQ(nil->Hash(), 0u);
    EXPECT_EQ(nil->Description(), "");
    EXPECT_EQ(nil->RefCount(), 0);
    EXPECT_TRUE(nil->VariantValue().IsNull());

    CFStringRef raw = rawString("abc");
    {
        auto w = CFType::NewObject(raw, false, 0); // takes a retain of its own
        EXPECT_EQ(CFGetRetainCount(raw), 2);
        EXPECT_NE(std::dynamic_pointer_cast<CFString>(w), nullptr);
    }
    EXPECT_EQ(CFGetRetainCount(raw), 1);
    // Makes the reference that the next wrapper consumes. Without it the wrapper would release the
    // only one, and every later use of raw would touch a freed string.
    CFRetain(raw);
    {
        auto w = CFType::NewObject(raw, true, 0); // takes over ours
        EXPECT_EQ(CFGetRetainCount(raw), 2);
    }
    EXPECT_EQ(CFGetRetainCount(raw), 1);

    // Mutability: containers from 1 (and any value but 0 and 2), leaves from 2 only.
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // The class follows the requested mutability, not the object: raw is an immutable string, yet
    // 2 wraps it as CFMutableString. With 3 the array comes out mutable and the string does not.
    const struct { int32_t mutability; bool mutableArray, mutableString; } table[] = {
        {0, false, false}, {1, true, false}, {2, true, true}, {3, true, false}, {-1, true, false}};
    for (auto row : table) {
        auto a = CFType::NewObject(array, false, row.mutability);
        auto s = CFType::NewObject(raw, false, row.mutability);
        EXPECT_EQ(std::dynamic_pointer_cast<CFMutableArray>(a) != nullptr, row.mutableArray) << row.mutability;
        // Holds in every row, because a mutable array wrapper is also a CFArray.
        EXPECT_NE(std::dynamic_pointer_cast<CFArray>(a), nullptr);
        EXPECT_EQ(std::dynamic_pointer_cast<CFMutableString>(s) != nullptr, row.mutableString) << row.mutability;
    }
    EXPECT_EQ(CFGetRetainCount(array), 1);

    // A kind without a class: a plain wrapper of that type.
    auto locale = CFType::NewObject(CFLocaleGetSystem(), false, 0);
    // typeid compares the exact class; a dynamic cast to CFType would also succeed for any
    // subclass and prove nothing.
    EXPECT_EQ(typeid(*locale), typeid(CFType));
    EXPECT_EQ(CFType::TypeValue(locale->TypeID()), CFLocaleGetTypeID());
    // The two strings have equal text but are separate objects, so the comparison is not zero.
    EXPECT_EQ(CFType::FromHandle(reinterpret_cast<intptr_t>(raw))->Operator_Compare(S("abc")) != 0, true);
    CFRelease(array);
    CFRelease(raw);
}

TEST(CFType, BooleansAreTheSharedInstancesWithNoReferenceLeft) {
    auto t = CFBoolean::GetTrue();
    // Comparing shared_ptrs compares addresses, so this shows one shared wrapper and not merely
    // two equal ones.
    EXPECT_EQ(t, CFBoolean::GetTrue());
    // The constant is shared by the whole process, so the test compares with a count read just
    // before and not with a literal.
    const CFIndex before = CFGetRetainCount(kCFBooleanTrue);
    EXPECT_EQ(CFType::NewObject(kCFBooleanTrue, false, 0), t);
    EXPECT_EQ(CFGetRetainCount(kCFBooleanTrue), before);
    // Fetched before the count is read, so that setting up the shared wrapper cannot change the
    // count between the two readings.
    auto f = CFBoolean::GetFalse();
    CFRetain(kCFBooleanFalse);
    const CFIndex owned = CFGetRetainCount(kCFBooleanFalse);
    EXPECT_EQ(CFType::NewObject(kCFBooleanFalse, true, 0), CFBoolean::GetFalse());
    EXPECT_EQ(CFGetRetainCount(kCFBooleanFalse), owned - 1); // the ownership handed over went back
    EXPECT_TRUE(static_cast<bool>(*t));
    EXPECT_FALSE(static_cast<bool>(*CFBoolean::GetFalse()));
    EXPECT_TRUE(t->VariantValue().BooleanValue());
    // A null boolean reads as false and its variant is still of type Boolean, unlike the null
    // CFType and CFNumber, which give a Null variant.
    const CFBoolean empty(nullptr, false);
    EXPECT_FALSE(static_cast<bool>(empty));
    EXPECT_EQ(empty.VariantValue().type(), Variant::Type::Boolean);
}

TEST(CFType, TypeChecksAndCompare) {
    CFStringRef raw = rawString("abc");
    EXPECT_THROW(CFNumber(raw, false), fw::TypeMismatchException);
    // Even the base class refuses a string handle when constructed directly; going through
    // NewObject is what selects CFString.
    EXPECT_THROW(CFType(raw, false), fw::TypeMismatchException);
    EXPECT_EQ(CFGetRetainCount(raw), 1); // the failed wrapper gave its retain back
    // Adds a second reference for the failing constructor to consume, leaving the original one to
    // be released at the end of the test.
    CFRetain(raw);
    EXPECT_THROW(CFArray(raw, true), fw::TypeMismatchException);
    EXPECT_EQ(CFGetRetainCount(raw), 1); // and the ownership it was handed
    // Null passes the type check for a number but not for CFNull, which stands for the kCFNull
    // object and not for a missing one.
    EXPECT_TRUE(CFNumber(nullptr, false).IsNULL());
    EXPECT_THROW(CFNull(nullptr, false), fw::TypeMismatchException);

    // a and b have equal text in separate objects, while a2 wraps the same object as a. Equals
    // looks at content, so a equals b; Operator_Compare looks at identity, so it gives zero only
    // for a2.
    auto a = S("same"), b = S("same");
    auto a2 = std::make_shared<CFString>(a->Reference(), false);
    EXPECT_TRUE(a->Equals(b));
    EXPECT_NE(a->Operator_Compare(b), 0);
    EXPECT_EQ(a->Operator_Compare(b), -b->Operator_Compare(a));
    EXPECT_EQ(a->Operator_Compare(a2), 0);
    // Any object orders after nullptr. A wrapper that holds null counts as equal to nullptr, so
    // that pair gives 0 below.
    EXPECT_EQ(a->Operator_Compare(nullptr), 1);
    const CFString empty(nullptr, false);
    EXPECT_EQ(empty.Operator_Compare(nullptr), 0);
    EXPECT_TRUE(empty.Equals(nullptr));
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_FALSE(empty.Equals(a));
    EXPECT_EQ(a->Hash(), b->Hash());
    EXPECT_EQ(CFType::TypeDescription(CoreFoundation::CFTypeID()), "");
    EXPECT_EQ(CFType::TypeDescription(CFNumber::ClassID()), "CFNumber");
    EXPECT_EQ(N(42)->Description(), "42");

    // Explicit Retain and Release pair up; the destructor releases once.
    const int32_t held = a->RefCount();
    // The count is compared with held and not with 1, since a2 also holds a reference to this
    // string.
    a->Retain();
    EXPECT_EQ(a->RefCount(), held + 1);
    a->Release();
    EXPECT_EQ(a->RefCount(), held);
    EXPECT_EQ(CFType::RefCount(nullptr), 0);
    CFRelease(raw);
}

TEST(CFType, RangesWidenFieldByField) {
    // The location must keep its sign when it grows to 64 bits: widened as unsigned, -1 would
    // become 4294967295.
    const ::CFRange wide = Widen(CFRangeMake(-1, INT32_MAX));
    EXPECT_EQ(wide.location, -1);
    EXPECT_EQ(wide.length, INT32_MAX);
    static_assert(sizeof(wide.location) == 8 && sizeof(CFIndex) == 8);
}

TEST(CFNumber, MadeFromVariantsAndReadBack) {
    // Each row gives the input, the stored number type, whether it is a float, and the variant
    // type and value read back. A float is stored in 32 bits but comes back as Double; 1.5 is
    // exact in both, so plain equality works. The last value does not fit in 32 bits.
    const struct { Variant in; int32_t type; bool isFloat; Variant::Type out; double value; } table[] = {
        {Variant(3.5), kCFNumberFloat64Type, true, Variant::Type::Double, 3.5},
        {Variant(1.5f), kCFNumberFloat32Type, true, Variant::Type::Double, 1.5},
        {Variant(int32_t{42}), kCFNumberSInt32Type, false, Variant::Type::Int32, 42},
        {Variant(int64_t{-5000000000}), kCFNumberSInt64Type, false, Variant::Type::Int64, -5e9},
    };
    for (const auto& row : table) {
        CFNumber n(row.in);
        EXPECT_EQ(n.Type(), row.type);
        EXPECT_EQ(n.IsFloat(), row.isFloat);
        EXPECT_EQ(n.Value().type(), row.out);
        EXPECT_EQ(n.Value().DoubleValue(), row.value);
        EXPECT_EQ(n.VariantValue().DoubleValue(), row.value);
        // The constructor adopts the number it creates without a further retain, so the wrapper
        // holds the only reference.
        EXPECT_EQ(n.RefCount(), 1);
    }
    CFNumber fortyTwo(Variant(int32_t{42}));
    EXPECT_EQ(fortyTwo.IntegerValue(), 42);
    EXPECT_EQ(fortyTwo.Int64Value(), 42);
    EXPECT_EQ(fortyTwo.DoubleValue(), 42.0);
    EXPECT_EQ(CFNumber(Variant(2.75)).IntegerValue(), 2); // inexact, read anyway
    // Only numeric variants are accepted: a numeric string is not parsed, and a boolean is not
    // turned into 0 or 1.
    for (const Variant& bad : {Variant("1"), Variant(true), Variant()})
        EXPECT_THROW(CFNumber{bad}, fw::TypeMismatchException);

    // A null number reads as zero through the typed getters. Only Value(), which gives a Null
    // variant, or IsNULL() tells it from a real 0.
    const CFNumber empty(nullptr, false);
    EXPECT_EQ(empty.DoubleValue(), 0);
    EXPECT_EQ(empty.Int64Value(), 0);
    EXPECT_FALSE(empty.IsFloat());
    EXPECT_EQ(empty.Type(), 0);
    EXPECT_TRUE(empty.Value().IsNull());
}

TEST(CFNumber, ValueKindFollowsTheStoredType) {
    // The narrow integer types read only the first bytes of these 64-bit variables. That yields 7
    // because the low byte comes first on the little-endian platforms this relies on.
    const int64_t small = 7, big = 5000000000;
    const double real = 0.25;
    // LongLong stays Int64 even for 7, whereas Long gives Int32 for 7 and Int64 for 5000000000, so
    // for Long the value decides as well as the type.
    const struct { CFNumberType type; const void* value; Variant::Type kind; } table[] = {
        {kCFNumberSInt8Type, &small, Variant::Type::Int32},  {kCFNumberCharType, &small, Variant::Type::Int32},
        {kCFNumberLongType, &small, Variant::Type::Int32},   {kCFNumberLongLongType, &small, Variant::Type::Int64},
        {kCFNumberFloatType, &real, Variant::Type::Double},  {kCFNumberCGFloatType, &real, Variant::Type::Double},
        // 64-bit types here: a value beyond 32 bits is kept whole.
        {kCFNumberLongType, &big, Variant::Type::Int64},     {kCFNumberCFIndexType, &big, Variant::Type::Int64},
    };
    for (const auto& row : table) {
        // The float type reads four bytes, so it needs a real float. The first four bytes of the
        // double 0.25 are zero and would be read as 0.
        float f = static_cast<float>(real);
        const void* in = row.type == kCFNumberFloatType ? static_cast<const void*>(&f) : row.value;
        // CFNumberCreate returns an owned reference; passing true hands it to the wrapper, so
        // nothing is left to release here.
        CFNumber n(CFNumberCreate(nullptr, row.type, in), true);
        EXPECT_EQ(n.Value().type(), row.kind) << row.type;
    }
    CFNumber big64(CFNumberCreate(nullptr, kCFNumberLongType, &big), true);
    EXPECT_EQ(big64.Value().Int64Value(), big);

    // Compares the shared wrappers by address. The values themselves could not be compared this
    // way, since NaN is not equal to itself.
    EXPECT_EQ(CFNumber::NaN(), CFNumber::NaN());
    EXPECT_TRUE(std::isnan(CFNumber::NaN()->DoubleValue()));
    EXPECT_EQ(CFNumber::PositiveInfinity(), CFNumber::PositiveInfinity());
    EXPECT_LT(CFNumber::NegativeInfinity()->DoubleValue(), -1e308);
}

TEST(CFNull, AnswersTheOneNullValue) {
    CFNull a(kCFNull, false);
    auto b = std::make_shared<CFNull>(kCFNull, false);
    // Two separate wrappers compare as zero because both hold the same kCFNull object.
    EXPECT_EQ(a.Operator_Compare(b), 0);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(static_cast<CFTypeRef>(a), static_cast<CFTypeRef>(kCFNull));
    EXPECT_TRUE(a.VariantValue().IsNull());
    EXPECT_NE(std::dynamic_pointer_cast<CFNull>(CFType::NewObject(kCFNull, false, 0)), nullptr);
}

TEST(CFStatics, ComputedOnceOrUntilFound) {
    int calls = 0;
    // OnceValue keeps whatever the first call returns, even 0, so the second callable never runs
    // and calls stays at 1.
    OnceValue<int> once;
    auto failing = [&] { ++calls; return 0; };
    EXPECT_EQ(once.get(failing), 0);
    EXPECT_EQ(once.get([&] { ++calls; return 5; }), 0); // a first failure stays
    EXPECT_EQ(calls, 1);

    // FoundValue asks again until the predicate accepts a result. missing runs once and present
    // once; the last get returns the kept pointer without running its callable, so lookups ends at
    // 2.
    FoundValue<const void*> found;
    int lookups = 0;
    auto missing = [&] { ++lookups; return static_cast<const void*>(nullptr); };
    // The address of lookups serves only as a non-null pointer that is easy to recognise.
    auto present = [&] { ++lookups; return static_cast<const void*>(&lookups); };
    auto isFound = [](const void* p) { return p != nullptr; };
    EXPECT_EQ(found.get(missing, isFound), nullptr);
    // An exception passes through to the caller and leaves nothing stored, so the next get can
    // still succeed.
    EXPECT_THROW(found.get([]() -> const void* { throw fw::FunctionNotFoundException("x"); }, isFound),
                 fw::FunctionNotFoundException);
    EXPECT_EQ(found.get(present, isFound), &lookups); // not cached while missing
    EXPECT_EQ(found.get(missing, isFound), &lookups); // kept once found
    EXPECT_EQ(lookups, 2);
}

TEST(CFString, ConversionsKeepTheCountsBalanced) {
    CFString s("h\xc3\xa9llo");
    EXPECT_EQ(s.RefCount(), 1);
    EXPECT_EQ(s.StringValue(), "h\xc3\xa9llo");
    EXPECT_EQ(s.RefCount(), 1);
    {
        // Each conversion to fw::CFStringRef takes its own retain: 1 for s plus 2 makes 3, and
        // fromRef makes 4. Leaving the block returns all three.
        fw::CFStringRef one = s, two = s;
        EXPECT_EQ(s.RefCount(), 3);
        CFString fromRef(one);
        EXPECT_EQ(s.RefCount(), 4);
    }
    EXPECT_EQ(s.RefCount(), 1);
    // The braces matter: with parentheses this would declare a function instead of an object.
    const CFString empty{fw::CFStringRef()};
    EXPECT_TRUE(empty.IsNULL());
    EXPECT_TRUE(static_cast<fw::CFStringRef>(empty).IsNull());
    EXPECT_EQ(empty.StringValue(), "");
    EXPECT_EQ(CFString("x").VariantValue().StringValue(), "x");
    CFNumber number(Variant(1));
    // The cast compiles although the object is a number, so only the constructor's run-time type
    // check can catch the mismatch.
    EXPECT_THROW(CFString{fw::CFStringRef::Retained(static_cast<CFStringRef>(number.Reference()))},
                 fw::TypeMismatchException);
}

TEST(CFString, MutableStringsChangeInPlace) {
    // An empty text still creates a real string that can be appended to, unlike a wrapper made
    // from nullptr.
    auto m = std::make_shared<CFMutableString>("");
    EXPECT_FALSE(m->IsNULL());
    m->Append("abc");
    EXPECT_EQ(m->StringValue(), "abc");
    // Wraps the same underlying string instead of copying it, so the next Append is visible
    // through view.
    CFString view(static_cast<fw::CFStringRef>(*m)); // shares the string
    m->Append(" \xc4\xb1i"); // dotless and dotted i
    EXPECT_EQ(view.StringValue(), "abc \xc4\xb1i");

    UErrorCode err = U_ZERO_ERROR;
    const std::string saved = uloc_getDefault();
    // Under Turkish rules i would become a dotted capital. The conversion must ignore this
    // default: both i's become plain I, and lowering them gives two dotted i's, so the dotless one
    // is not restored.
    uloc_setDefault("tr_TR", &err);
    m->ToUppercase();
    EXPECT_EQ(m->StringValue(), "ABC II"); // never the Turkish dotted capital
    m->ToLowercase();
    EXPECT_EQ(m->StringValue(), "abc ii");
    // The ICU default locale is process-wide, so it is put back for the tests that follow. A
    // failed EXPECT above does not stop the test from getting here.
    uloc_setDefault(saved.c_str(), &err);

    // The capacity of 3 does not limit the string: all 17 characters are kept.
    CFMutableString capped(3);
    capped.Append("longer than three");
    EXPECT_EQ(capped.StringValue(), "longer than three");
    // Changes to a null wrapper are silently ignored; they neither throw nor create a string.
    CFMutableString none(nullptr, false);
    none.Append("x");
    none.ToUppercase();
    EXPECT_TRUE(none.IsNULL());
    // Wrapping an immutable string as mutable is accepted; the exception comes only when a change
    // is attempted, and the text stays as it was.
    CFMutableString immutable(rawString("fixed"), true);
    EXPECT_THROW(immutable.Append("x"), fw::UnsupportedOperationException);
    EXPECT_THROW(immutable.ToUppercase(), fw::UnsupportedOperationException);
    EXPECT_EQ(immutable.StringValue(), "fixed");
}

TEST(CFArray, BoundsElementsAndCopies) {
    CFArray empty(nullptr, false);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_THROW(empty.Value(0), fw::OutOfBoundsException);
    // Cloning a null array gives a wrapper that holds null, not a null pointer.
    EXPECT_TRUE(empty.Clone()->IsNULL());

    std::shared_ptr<CFType> a = S("a"), one = N(1);
    CFArray three({a, one, S("c")});
    EXPECT_EQ(three.Count(), 3);
    EXPECT_TRUE(three.Value(0)->Equals(a));
    EXPECT_TRUE(three.Value(2)->Equals(S("c")));
    EXPECT_THROW(three.Value(-1), fw::OutOfBoundsException);
    EXPECT_THROW(three.Value(3), fw::OutOfBoundsException);
    EXPECT_EQ(CFArray(std::vector<std::shared_ptr<CFType>>{}).Count(), 0);
    EXPECT_THROW(CFArray({a, nullptr}), fw::NilObjectException);
    // One reference is a's own and one belongs to three. The array that threw just above therefore
    // left no retain behind.
    EXPECT_EQ(a->RefCount(), 2); // held by the array

    CFMutableArray m(0);
    auto x = std::make_shared<CFString>("x");
    // A borrowed pointer, kept so that the count can still be read after x is reset. It stays
    // valid only because the array holds the string.
    CFTypeRef xRef = x->Reference();
    m.Append(x);
    x.reset();
    EXPECT_EQ(CFGetRetainCount(xRef), 1); // alive: the array holds its own retain
    // setValue only replaces existing elements. An index equal to the count is refused and does
    // not append, so Append is the way to grow the array.
    EXPECT_THROW(m.setValue(m.Count(), a), fw::OutOfBoundsException);
    EXPECT_EQ(m.Count(), 1);
    EXPECT_THROW(m.setValue(0, nullptr), fw::NilObjectException);
    EXPECT_THROW(m.Append(nullptr), fw::NilObjectException);
    m.Append(a);
    EXPECT_TRUE(m.Value(m.Count() - 1)->Equals(a));
    // The clone is an immutable snapshot even when taken from a mutable array: it keeps its 2
    // elements while m grows to 3.
    auto clone = m.Clone();
    EXPECT_EQ(typeid(*clone), typeid(CFArray));
    m.Append(one);
    EXPECT_EQ(clone->Count(), 2);
    // m now holds this number at indexes 0 and 2. The clone was taken before the number was added,
    // so it contributes nothing to the count below.
    m.setValue(0, one);
    EXPECT_EQ(CFGetRetainCount(one->Reference()), 4); // ours, three's and m's two

    // A mutable wrapper over an immutable array refuses to change it.
    CFMutableArray fixed(three.Reference(), false);
    EXPECT_THROW(fixed.Append(a), fw::UnsupportedOperationException);
    EXPECT_EQ(three.Count(), 3);

    auto values = CFArray({S("t"), N(7)}).VariantValue().ArrayValue();
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ((*values)[0].StringValue(), "t");
    EXPECT_EQ((*values)[1].IntegerValue(), 7);
    // A null array converts to an empty list, not to a Null variant, so the result can be used
    // without a check.
    EXPECT_EQ(CFArray(nullptr, false).VariantValue().ArrayValue()->size(), 0u);
}

namespace {
// An array whose elements are held as plain pointers, without retains.
class UnretainedArray : public CFArray {
public:
    // Create runs in this constructor's body because the virtual DefaultCallbacks reaches the
    // override only once the base part is built. Called from the CFArray constructor, it would
    // pick the base version.
    explicit UnretainedArray(const std::vector<std::shared_ptr<CFType>>& values) { Create(values); }

protected:
    const CFArrayCallBacks* DefaultCallbacks() const override {
        // Static because a pointer to it is returned. With null retain and release callbacks the
        // array never touches its elements' counts, and with a null equality callback elements are
        // compared by address.
        static const CFArrayCallBacks plain = {0, nullptr, nullptr, nullptr, nullptr};
        return &plain;
    }
};
} // namespace

TEST(CFArray, ASubclassChoosesHowElementsAreHeld) {
    auto s = S("kept by us alone");
    // s must outlive the array's use of it, since the array keeps only the bare pointer. The count
    // therefore stays at 1.
    UnretainedArray a({s});
    EXPECT_EQ(s->RefCount(), 1);
    EXPECT_TRUE(a.Value(0)->Equals(s));
}

TEST(CFDictionary, EntriesLookupsAndChanges) {
    std::shared_ptr<CFType> a = S("a"), b = S("b"), one = N(1), two = N(2);
    // Keys and values pair up by position, so the two lists must have the same length and contain
    // no null.
    CFDictionary d({a, b}, {one, two});
    EXPECT_EQ(d.Count(), 2);
    EXPECT_TRUE(d.HasKey(a));
    EXPECT_TRUE(d.Value(b)->Equals(two));
    EXPECT_TRUE(d.HasValue(one));
    // Null keys and values count as not found; lookups do not throw for them, although
    // construction does.
    EXPECT_FALSE(d.HasKey(nullptr));
    EXPECT_FALSE(d.HasValue(nullptr));
    EXPECT_EQ(d.Value(nullptr), nullptr);
    EXPECT_EQ(d.Keys().size(), 2u);
    EXPECT_THROW(CFDictionary({a, b}, {one, two, N(3)}), fw::OutOfBoundsException);
    EXPECT_THROW(CFDictionary({a, b}, {one, nullptr}), fw::NilObjectException);
    // Also shows that the two constructors that threw gave back what they had retained.
    EXPECT_EQ(one->RefCount(), 2); // only d holds it besides us

    CFDictionary none(std::vector<std::shared_ptr<CFType>>{}, {});
    EXPECT_EQ(none.Count(), 0);
    EXPECT_TRUE(none.Keys().empty());
    auto dflt = S("default");
    // The default comes back as the very same pointer, and it may itself be null.
    EXPECT_EQ(d.Lookup(S("absent"), dflt), dflt);
    EXPECT_EQ(d.Lookup(S("absent"), nullptr), nullptr);

    // Building from a shared_ptr copies the entries into a new mutable dictionary. Building from a
    // reference and a flag, as for fixed below, wraps the existing object instead.
    CFMutableDictionary m(std::make_shared<CFDictionary>(d.Reference(), false));
    // A null value is ignored: it neither removes the key nor throws.
    m.setValue(a, nullptr);
    EXPECT_TRUE(m.Value(a)->Equals(one));
    m.setValue(a, two);
    EXPECT_EQ(m.Count(), 2);
    EXPECT_TRUE(m.Value(a)->Equals(two));
    EXPECT_TRUE(d.Value(a)->Equals(one)); // the source is unchanged
    m.setValue(S("c"), one);
    EXPECT_EQ(m.Count(), 3);
    // Removing an absent or null key does nothing, so only the removal of a brings the count from
    // 3 to 2.
    m.Remove(S("absent"));
    m.Remove(nullptr);
    m.Remove(a);
    EXPECT_EQ(m.Count(), 2);
    m.Clear();
    m.Clear();
    EXPECT_EQ(m.Count(), 0);

    // A null source gives a wrapper that holds null, with a count of 0 and later changes ignored.
    // CFMutableData differs: there a null source gives a usable empty buffer.
    for (auto nilCopy : {CFMutableDictionary(std::shared_ptr<CFDictionary>()).Count(),
                         CFDictionary(std::shared_ptr<CFDictionary>()).Count()})
        EXPECT_EQ(nilCopy, 0);
    CFMutableDictionary empty{std::shared_ptr<CFDictionary>()};
    empty.setValue(a, one);
    EXPECT_TRUE(empty.IsNULL());
    CFMutableDictionary fixed(d.Reference(), false);
    EXPECT_THROW(fixed.setValue(a, two), fw::UnsupportedOperationException);
    EXPECT_THROW(fixed.Clear(), fw::UnsupportedOperationException);
}

TEST(CFDictionary, BecomesAFrameworkDictionary) {
    CFDictionary d({S("name"), S("list")}, {S("value"), std::make_shared<CFArray>(std::vector<std::shared_ptr<CFType>>{N(1), N(2)})});
    // The conversion goes through nested containers: the inner CFArray becomes a variant array of
    // 2 elements, and the keys become plain strings.
    auto fwd = d.VariantValue().ObjectValue<fw::Dictionary>();
    ASSERT_NE(fwd, nullptr);
    EXPECT_EQ(fwd->Count(), 2);
    EXPECT_EQ(fwd->Value("name").StringValue(), "value");
    EXPECT_EQ(fwd->Value("list").ArrayValue()->size(), 2u);
    EXPECT_EQ(CFDictionary(nullptr, false).VariantValue().ObjectValue<fw::Dictionary>()->Count(), 0);
}

TEST(CFData, BytesCopiedInAndOut) {
    auto block = std::make_shared<fw::MemoryBlock>(5);
    for (int i = 0; i < 5; ++i) block->setByte(i, static_cast<uint8_t>('a' + i));
    CFData d(block);
    // Changes the source block after construction; d still reads "abcde", so the bytes were copied
    // in.
    block->setByte(0, 'z');
    EXPECT_EQ(d.Data()->StringValue(0, 5), "abcde");
    EXPECT_NE(d.Data(), d.Data()); // a new block each time
    EXPECT_EQ(CFData(std::make_shared<fw::MemoryBlock>(0)).Data()->Size(), 0);
    EXPECT_EQ(CFData(std::shared_ptr<fw::MemoryBlock>()).Data()->Size(), 0);
    EXPECT_EQ(d.VariantValue().ObjectValue<fw::MemoryBlock>()->Size(), 5);

    CFMutableData m;
    m.Append(std::string());
    m.Append("xyz");
    EXPECT_EQ(m.Data()->StringValue(0, 3), "xyz");
    // A null pointer makes the append do nothing, whatever the length says.
    m.Append(nullptr, 4);
    // One byte, the y, gives way to four: 3 - 1 + 4 = 6 bytes in total.
    m.Replace(1, 1, "1234", 4); // 2 bytes longer... x1234z
    EXPECT_EQ(m.Data()->StringValue(0, 6), "x1234z");
    // A null replacement of length 0 acts as a deletion: the bytes 1 and 2 go, leaving x34z.
    m.Replace(1, 2, nullptr, 0);
    EXPECT_EQ(m.Data()->StringValue(0, 4), "x34z");
    // With 4 bytes held, 3 + 2 passes the end, and below a start of 5 fails even for an empty
    // range. Negative lengths are refused too, and none of these calls changes the data.
    EXPECT_THROW(m.Delete(3, 2), fw::OutOfBoundsException);
    EXPECT_THROW(m.Replace(5, 0, "a", 1), fw::OutOfBoundsException);
    EXPECT_THROW(m.Replace(0, 1, "a", -1), fw::OutOfBoundsException);
    EXPECT_THROW(m.Append("abc", -2), fw::OutOfBoundsException);
    EXPECT_EQ(m.Data()->Size(), 4);

    CFMutableData fromNil{std::shared_ptr<CFData>()};
    EXPECT_FALSE(fromNil.IsNULL());
    fromNil.Append("ok");
    EXPECT_EQ(fromNil.Data()->Size(), 2);
    CFMutableData copy(std::make_shared<CFData>(d.Reference(), false));
    copy.Append("!");
    EXPECT_EQ(d.Data()->Size(), 5);
    CFMutableData fixed(d.Reference(), false);
    EXPECT_THROW(fixed.Append("x"), fw::UnsupportedOperationException);
    CFMutableData none(nullptr, false);
    none.Append("x");
    // On a null wrapper even this range raises nothing, because there is no data to check it
    // against.
    none.Delete(0, 9);
    EXPECT_TRUE(none.IsNULL());
}

TEST(CFData, MutableRangesMayReachTheEndAndNoFurther) {
    // Each changes the range of "12345": replaced by "XY", or deleted.
    struct Case {
        int32_t location, length;
        const char* replaced; // nullptr: out of range
        const char* deleted;
    };
    // A range is valid when neither part is negative and location + length is at most 5. So 5+0 is
    // allowed and inserts at the end, while 4+2 and 6+0 are refused.
    const Case cases[] = {
        {0, 5, "XY", ""},        {3, 2, "123XY", "123"}, {4, 1, "1234XY", "1234"},
        {5, 0, "12345XY", "12345"}, {4, 2, nullptr, nullptr}, {6, 0, nullptr, nullptr},
        {-1, 1, nullptr, nullptr},  {0, 6, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.location << "+" << c.length);
        // Two buffers, because Replace and Delete each change their data and must both start from
        // the same five bytes.
        CFMutableData r, d;
        r.Append("12345");
        d.Append("12345");
        if (!c.replaced) {
            EXPECT_THROW(r.Replace(c.location, c.length, "XY", 2), fw::OutOfBoundsException);
            EXPECT_THROW(d.Delete(c.location, c.length), fw::OutOfBoundsException);
            EXPECT_EQ(r.Data()->StringValue(0, 5), "12345");
            continue;
        }
        EXPECT_NO_THROW(r.Replace(c.location, c.length, "XY", 2));
        EXPECT_NO_THROW(d.Delete(c.location, c.length));
        // Reads the whole buffer by its own size, so a surplus or missing byte at the end also
        // fails the comparison.
        EXPECT_EQ(r.Data()->StringValue(0, r.Data()->Size()), c.replaced);
        EXPECT_EQ(d.Data()->StringValue(0, d.Data()->Size()), c.deleted);
    }
}

TEST(CFDate, ConvertsWithTheFrameworkDate) {
    auto epoch = std::make_shared<Date>();
    // Core Foundation counts absolute time from the start of 2001. This total is the same moment
    // on the Date scale, so it is the offset between the two: 3800000000.25 below becomes
    // 738848000.25 and back.
    epoch->setTotalSeconds(3061152000.0);
    CFDate d(epoch);
    EXPECT_EQ(d.AbsoluteTime(), 0);
    EXPECT_EQ(static_cast<std::shared_ptr<Date>>(d)->TotalSeconds(), 3061152000.0);
    auto later = std::make_shared<Date>();
    later->setTotalSeconds(3800000000.25);
    EXPECT_DOUBLE_EQ(static_cast<std::shared_ptr<Date>>(CFDate(later))->TotalSeconds(), 3800000000.25);

    const double now = CFDate::CurrentAbsoluteTime();
    // Both the default constructor and a null Date take the current time. The tolerance of 5
    // seconds allows for the time that passes between the readings.
    EXPECT_NEAR(CFDate().AbsoluteTime(), now, 5);
    EXPECT_NEAR(CFDate(std::shared_ptr<Date>()).AbsoluteTime(), now, 5);
    EXPECT_NE(d.VariantValue().ObjectValue<Date>(), nullptr);
    const CFDate empty(nullptr, false);
    EXPECT_EQ(empty.AbsoluteTime(), 0);
    // A null date and the epoch both report an absolute time of 0; the null pointer from this
    // conversion is what tells them apart.
    EXPECT_EQ(static_cast<std::shared_ptr<Date>>(empty), nullptr);
}
