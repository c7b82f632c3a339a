/*
 * Pins down the behaviour of PWArray, a growable array with signed indices, using pointers, C
 * strings, integers and std::string as elements. Reads and removals out of range yield a null or
 * default element, inserts past the end widen the array, and capacity normally climbs in steps of
 * 2000. Ownership is the other theme: elements die only through DeleteAt and DeleteAll, which
 * Tracked makes visible by raising a counter from its destructor. Each test builds its own arrays,
 * so the tests can run in any order.
 */
#include "foundation/PWArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Elements that count their own deletions (through the virtual destructor).
struct Base {
    // Must stay virtual: the arrays hold Base*, and deleting a Tracked through that pointer
    // reaches its destructor only this way.
    virtual ~Base() {}
};
struct Tracked : Base {
    // The counter is borrowed, so it must outlive the element.
    explicit Tracked(int* deaths) : m_deaths(deaths) {}
    ~Tracked() override { ++*m_deaths; }
    int* m_deaths;
};

// Shows a null slot as "-", so that gaps can be compared as text: A, null, null, D reads "A--D".
std::string Letters(const PWArray<const char*>& a)
{
    std::string s;
    for (int i = 0; i < a.GetCount(); ++i)
        s += a.GetAt(i) ? a.GetAt(i) : "-";
    return s;
}

} // namespace

TEST(PWArrayTest, ReadsAndRemovalsOutOfRangeAnswerNull)
{
    PWArray<int*> a;
    EXPECT_EQ(0, a.GetCount());
    EXPECT_EQ(nullptr, a.GetAt(0));
    int x = 1, y = 2;
    a.Add(&x);
    a.Add(&y);
    EXPECT_EQ(nullptr, a.GetAt(-1));
    EXPECT_EQ(nullptr, a.GetAt(2));
    EXPECT_EQ(&y, a.GetAt(1));
    EXPECT_EQ(nullptr, a.RemoveAt(2));
    EXPECT_EQ(nullptr, a.RemoveAt(-1));
    EXPECT_EQ(2, a.GetCount());
    // RemoveAt hands back the element and closes the gap, so &y moves from index 1 to 0.
    EXPECT_EQ(&x, a.RemoveAt(0));
    EXPECT_EQ(1, a.GetCount());
    EXPECT_EQ(&y, a.GetAt(0));
    EXPECT_FALSE(a.DeleteAt(1));
}

TEST(PWArrayTest, GrowsByTwoThousandSlots)
{
    PWArray<int*> a;
    EXPECT_EQ(0, a.GetCapacity());
    EXPECT_EQ(nullptr, a.GetData());
    int x = 0;
    a.Add(&x);
    EXPECT_EQ(2000, a.GetCapacity());
    EXPECT_EQ(1, a.GetCount());

    // One element is already in, so these 1999 adds fill the 2000 slots exactly without growing.
    for (int i = 1; i < 2000; ++i)
        a.Add(&x);
    EXPECT_EQ(2000, a.GetCapacity());
    a.InsertAt(0, nullptr); // full: one more step
    EXPECT_EQ(4000, a.GetCapacity());
    EXPECT_EQ(2001, a.GetCount());
    EXPECT_EQ(nullptr, a.GetAt(0));
    EXPECT_EQ(&x, a.GetAt(2000));

    // A need larger than the step is taken as it is.
    PWArray<int> b;
    b.Grow(5000);
    EXPECT_EQ(5000, b.GetCapacity());
    // The argument is what to add, not a target: 1 is below the step, so 5000 becomes 7000.
    b.Grow(1);
    EXPECT_EQ(7000, b.GetCapacity());
}

TEST(PWArrayTest, InsertPastTheEnd)
{
    PWArray<const char*> a;
    a.Add("A");
    a.Add("B");
    a.Add("C");
    EXPECT_TRUE(a.InsertAt(5, "F"));
    EXPECT_EQ(6, a.GetCount());
    EXPECT_EQ(2000, a.GetCapacity());
    EXPECT_STREQ("F", a.GetAt(5));
    EXPECT_EQ("ABC--F", Letters(a)); // the gap reads as null

    // Past the capacity: grows to fit the index.
    EXPECT_TRUE(a.InsertAt(4500, "Z"));
    // Index 4500 needs 4501 slots, 2501 more than the 2000 held. That exceeds the step, so the
    // capacity lands on exactly 4501.
    EXPECT_EQ(4501, a.GetCount());
    EXPECT_EQ(4501, a.GetCapacity());
    EXPECT_STREQ("Z", a.GetAt(4500));

    // The array is full here, so this insert must both grow and shift: B goes from 1 to 2, Z from
    // 4500 to 4501.
    EXPECT_TRUE(a.InsertAt(1, "x"));
    EXPECT_STREQ("x", a.GetAt(1));
    EXPECT_STREQ("B", a.GetAt(2));
    EXPECT_STREQ("Z", a.GetAt(4501));

    EXPECT_FALSE(a.InsertAt(-1, "neg"));
    EXPECT_EQ(4502, a.GetCount());

    PWArray<const char*> b;
    EXPECT_TRUE(b.SetAt(3, "D"));
    EXPECT_EQ(4, b.GetCount());
    EXPECT_TRUE(b.SetAt(0, "A"));
    EXPECT_EQ("A--D", Letters(b));
}

TEST(PWArrayTest, Move)
{
    struct Case {
        int from, to;
        bool ok;
        const char* after;
    };
    // The target is the index after the move: taking A out of ABC leaves BC, and putting it at 2
    // gives BCA. Index 3 is therefore already out of range for three elements.
    const Case cases[] = {
        {2, 0, true, "CAB"}, {0, 2, true, "BCA"}, {1, 1, true, "ABC"}, {0, 3, false, "ABC"},
        {-1, 0, false, "ABC"}, {1, 0, true, "BAC"}, {0, 1, true, "BAC"},
    };
    for (const Case& c : cases) {
        PWArray<const char*> a;
        a.Add("A");
        a.Add("B");
        a.Add("C");
        EXPECT_EQ(c.ok, a.Move(c.from, c.to)) << c.from << "->" << c.to;
        EXPECT_EQ(c.after, Letters(a)) << c.from << "->" << c.to;
    }
    PWArray<const char*> a;
    a.Add("A");
    a.Add("B");
    EXPECT_TRUE(a.Exchange(0, 1));
    EXPECT_EQ("BA", Letters(a));
    EXPECT_FALSE(a.Exchange(0, 2));
}

TEST(PWArrayTest, DeleteAtAndDeleteAll)
{
    int deaths = 0;
    PWArray<Base*> a;
    a.Add(new Tracked(&deaths));
    a.Add(nullptr);
    a.Add(new Tracked(&deaths));
    a.Add(nullptr);
    a.Add(new Tracked(&deaths));

    EXPECT_TRUE(a.DeleteAt(1)); // a null slot: removed, nothing deleted
    EXPECT_EQ(0, deaths);
    EXPECT_EQ(4, a.GetCount());
    EXPECT_TRUE(a.DeleteAt(0));
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(3, a.GetCount());

    EXPECT_TRUE(a.DeleteAll());
    // Two tracked elements and a null were left, so the count rises from 1 to 3.
    EXPECT_EQ(3, deaths);
    EXPECT_EQ(0, a.GetCount());
    EXPECT_EQ(nullptr, a.GetAt(0));
    EXPECT_TRUE(a.DeleteAll());

    // Reusable afterwards.
    a.Add(new Tracked(&deaths));
    EXPECT_EQ(1, a.GetCount());
    a.DeleteAll();
    EXPECT_EQ(4, deaths);
}

TEST(PWArrayTest, RemoveAllAndDestructionNeverDeleteElements)
{
    int deaths = 0;
    // These live on the stack, so a delete by the array would be invalid. They are still alive
    // when the counter is checked, hence the expected 0.
    Tracked t1(&deaths), t2(&deaths);
    {
        PWArray<Base*> a;
        a.Add(&t1);
        a.Add(&t2);
        EXPECT_TRUE(a.RemoveAll());
        EXPECT_EQ(0, a.GetCount());
        EXPECT_EQ(0, a.GetCapacity());
        // Leaves an element in, so that the array's destructor runs on a non-empty array.
        a.Add(&t1);
    }
    EXPECT_EQ(0, deaths);
}

TEST(PWArrayTest, ValueElements)
{
    PWArray<std::string> a;
    a.Add("one");
    a.Add("three");
    a.InsertAt(1, "two");
    EXPECT_EQ("two", a.GetAt(1));
    EXPECT_EQ("", a.GetAt(7));
    EXPECT_EQ("one", a.RemoveAt(0));
    EXPECT_EQ(2, a.GetCount());

    PWArray<std::string> copy(a);
    // Changing the source after the copy shows that the copy holds its own elements.
    a.SetAt(0, "changed");
    EXPECT_EQ("two", copy.GetAt(0));
    EXPECT_EQ("three", copy.GetAt(1));
    copy = a;
    EXPECT_EQ("changed", copy.GetAt(0));

    PWArray<unsigned> u;
    u.InsertAt(3, 7u);
    EXPECT_EQ(0u, u.GetAt(0));
    EXPECT_EQ(7u, u.GetAt(3));
}
