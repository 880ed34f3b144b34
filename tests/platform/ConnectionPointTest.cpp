/*
 * Tests the connection point that keeps event sinks in numbered slots: cookies are one-based slot
 * numbers, freed slots are reused before the table grows, Advise refuses sinks that lack the
 * events interface, and the point's own AddRef and Release land on its container's count. The
 * fixture builds a FakeContainer and a ConnectionPoint over it. Sinks are FakeDispatch objects
 * that log their tag into one shared vector when invoked, and Fire sends one event with a single
 * short argument. Later tests change the connections from inside a sink's call to show which sinks
 * one firing still reaches.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoints.h"
#include "support/FakeDispatch.h"

namespace kora486 {
namespace {

// The interface a sink must answer for Advise to accept it; the point is built for it and
// GetConnectionInterface hands it back.
const IID EventsIid{0x5EE1F00D, 0x1234, 0x4321, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}};

// The container and controlling unknown in one; it lives on the stack and only counts.
class FakeContainer final : public IConnectionPointContainer {
public:
    // Always fails: the container here only needs to be the counted owner, not a queryable object.
    HResult QueryInterface(const IID&, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    HResult EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // Always reports no connection, so nothing in these tests reaches the point through its
    // container.
    HResult FindConnectionPoint(const IID&, IConnectionPoint**) override {
        return CONNECT_E_NOCONNECTION;
    }

    // Starts at 1 for the stack object's own reference and never frees anything, so tests check
    // that every borrowed reference brings it back to 1.
    uint32_t references = 1;
};

class ConnectionPointTest : public ::testing::Test {
protected:
    // A sink that answers the events interface and logs under `tag`; the point's reference is
    // the only one left unless the test keeps its own.
    FakeDispatch* NewSink(int tag) {
        // The new sink holds one reference, the test's, until the test releases it.
        auto* sink = new FakeDispatch(tag, &log);
        // Makes the sink answer the events interface; with `answers` cleared instead, Advise
        // refuses it.
        sink->extraIid = EventsIid;
        return sink;
    }
    uint32_t Advise(FakeDispatch* sink) {
        uint32_t cookie = 0;
        // EXPECT rather than ASSERT so the helper can still return; after a failed Advise the
        // cookie is whatever Advise left in it.
        EXPECT_EQ(point.Advise(sink, &cookie), S_OK);
        return cookie;
    }
    // Advises a new sink and leaves the point as its only holder.
    uint32_t AdviseOwned(FakeDispatch* sink) {
        const uint32_t cookie = Advise(sink);
        // Drops the test's reference, so the sink is destroyed as soon as the point releases it.
        sink->Release();
        return cookie;
    }
    void Fire() {
        VARIANT argument;
        argument.vt = VT_I2;
        argument.iVal = 13;
        // One positional argument and no named ones; the sinks record dispatch id 1 and an
        // argument count of 1.
        DISPPARAMS params{&argument, nullptr, 1, 0};
        point.FireInvoke(1, &params);
    }

    std::vector<int> log;
    FakeContainer container;
    // Declared after `container`, so it is built after the container and destroyed before it; the
    // container serves both as container and as controlling unknown.
    ConnectionPoint point{container, container, EventsIid};
};

TEST_F(ConnectionPointTest, CookiesAreSlotsAndFreedSlotsAreReused) {
    FakeDispatch* a = NewSink(1);
    FakeDispatch* b = NewSink(2);
    FakeDispatch* c = NewSink(3);
    EXPECT_EQ(Advise(a), 1u);
    EXPECT_EQ(Advise(b), 2u);
    EXPECT_EQ(Advise(c), 3u);
    // Two references: the test's from NewSink and the one the point took in Advise.
    EXPECT_EQ(b->References(), 2u);

    EXPECT_EQ(point.Unadvise(2), S_OK);
    EXPECT_EQ(b->References(), 1u);
    // A cookie already freed, 0, or one past the last slot are all refused.
    EXPECT_EQ(point.Unadvise(2), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point.Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point.Unadvise(4), CONNECT_E_NOCONNECTION);
    // Unadvise empties slot 2 but keeps it, so the table still has three slots.
    EXPECT_EQ(point.SlotCount(), 3u);
    // SinkAt takes a zero-based index: cookie 2 is index 1.
    EXPECT_EQ(point.SinkAt(1), nullptr);

    FakeDispatch* d = NewSink(4);
    // The freed slot is reused before the table grows, so the new sink gets cookie 2 again.
    EXPECT_EQ(Advise(d), 2u);
    EXPECT_EQ(point.SlotCount(), 3u);
    IUnknown* held = point.SinkAt(1);
    EXPECT_EQ(held, static_cast<IUnknown*>(d));
    // Three: the test's, the point's, and the one SinkAt handed out, which the next line gives
    // back.
    EXPECT_EQ(d->References(), 3u);
    held->Release();
    EXPECT_EQ(point.SinkAt(3), nullptr);

    point.UnadviseAll();
    // UnadviseAll removes the slots too, not just their sinks, and releases each sink once.
    EXPECT_EQ(point.SlotCount(), 0u);
    for (FakeDispatch* sink : {a, b, c, d}) {
        EXPECT_EQ(sink->References(), 1u);
        sink->Release();
    }
}

TEST_F(ConnectionPointTest, AdviseNeedsTheEventsInterface) {
    FakeDispatch* plain = NewSink(1);
    plain->answers = false;
    uint32_t cookie = 7;
    EXPECT_EQ(point.Advise(plain, &cookie), CONNECT_E_CANNOTCONNECT);
    // A refused Advise overwrites the cookie, here 7, with 0 and takes no reference.
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(plain->References(), 1u);
    EXPECT_EQ(point.SlotCount(), 0u);
    EXPECT_EQ(point.Advise(plain, nullptr), E_POINTER);
    EXPECT_EQ(point.Advise(nullptr, &cookie), E_POINTER);
    plain->Release();
}

TEST_F(ConnectionPointTest, CountsOnTheOwnerAndAnswersItsOwnInterfaces) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(point.QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(&point));
    // The point counts on its owner: the container's own 1 plus the reference the query handed
    // out.
    EXPECT_EQ(container.references, 2u);
    ComPtr<IConnectionPoint> same;
    EXPECT_EQ(point.QueryInterface(IID_IConnectionPoint, same.PutVoid()), S_OK);
    EXPECT_EQ(container.references, 3u);
    void* other = &other;
    EXPECT_EQ(point.QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    // A failed query nulls the out pointer.
    EXPECT_EQ(other, nullptr);
    unknown.Reset();
    same.Reset();
    EXPECT_EQ(container.references, 1u);

    IID iid;
    EXPECT_EQ(point.GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, EventsIid);
    IConnectionPointContainer* found = nullptr;
    EXPECT_EQ(point.GetConnectionPointContainer(&found), S_OK);
    EXPECT_EQ(found, &container);
    // GetConnectionPointContainer adds a reference to the container, released two lines later.
    EXPECT_EQ(container.references, 2u);
    found->Release();
    IEnumConnections* connections = nullptr;
    EXPECT_EQ(point.EnumConnections(&connections), E_NOTIMPL);
}

TEST_F(ConnectionPointTest, FiresEverySinkInSlotOrderWhateverEachAnswers) {
    FakeDispatch* a = NewSink(1);
    FakeDispatch* b = NewSink(2);
    FakeDispatch* c = NewSink(3);
    FakeDispatch* gone = NewSink(9);
    Advise(a);
    const uint32_t goneCookie = Advise(gone);
    Advise(b);
    Advise(c);
    // Leaves an empty slot 2 between `a` and `b`; firing passes over it.
    point.Unadvise(goneCookie);
    b->invokeResult = E_FAIL;

    Fire();
    // `b`'s E_FAIL does not stop the firing, and the empty slot is skipped.
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a->lastId, 1);
    EXPECT_EQ(c->lastArgCount, 1u);
    for (FakeDispatch* sink : {a, b, c}) {
        // After firing each sink is back to the test's reference and the point's.
        EXPECT_EQ(sink->References(), 2u);
    }
    point.UnadviseAll();
    for (FakeDispatch* sink : {a, b, c, gone}) {
        sink->Release();
    }
}

TEST_F(ConnectionPointTest, SinkThatUnadvisesItselfSurvivesItsCall) {
    bool destroyed = false;
    FakeDispatch* self = NewSink(1);
    self->destroyed = &destroyed;
    const uint32_t cookie = AdviseOwned(self);
    AdviseOwned(NewSink(2));
    self->onInvoke = [&] {
        EXPECT_EQ(point.Unadvise(cookie), S_OK);
        // The sink has dropped the point's last reference to itself, yet it is still alive during
        // its own call.
        EXPECT_FALSE(destroyed);
    };

    Fire();
    // Once its call returns, the sink is released and destroyed.
    EXPECT_TRUE(destroyed);
    Fire();
    // First firing 1 then 2, second only 2.
    EXPECT_EQ(log, (std::vector<int>{1, 2, 2}));
}

TEST_F(ConnectionPointTest, SinkUnadvisedByAnotherIsNotCalled) {
    FakeDispatch* first = NewSink(1);
    AdviseOwned(first);
    const uint32_t second = AdviseOwned(NewSink(2));
    AdviseOwned(NewSink(3));
    first->onInvoke = [&] { point.Unadvise(second); };

    Fire();
    // The second sink's slot is emptied before the loop reaches it, so it is never called.
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
}

TEST_F(ConnectionPointTest, SinkAdvisedDuringFiringWaitsForTheNextEvent) {
    FakeDispatch* first = NewSink(1);
    AdviseOwned(first);
    const uint32_t second = AdviseOwned(NewSink(2));
    AdviseOwned(NewSink(3));
    // The first sink drops the second and connects two new ones: one into the freed slot ahead
    // of the loop, one past the slots counted when firing began.
    bool changed = false;
    first->onInvoke = [&] {
        // std::exchange makes the change happen only during the first firing.
        if (!std::exchange(changed, true)) {
            point.Unadvise(second);
            EXPECT_EQ(AdviseOwned(NewSink(4)), second);
            EXPECT_EQ(AdviseOwned(NewSink(5)), 4u);
        }
    };

    Fire();
    // Neither new sink is called in the firing it joined, not even sink 4 in slot 2, which comes
    // after the running sink's slot 1.
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    log.clear();
    Fire();
    // The next firing reaches all four in slot order: slots 1, 2, 3, 4 hold sinks 1, 4, 3, 5.
    EXPECT_EQ(log, (std::vector<int>{1, 4, 3, 5}));
}

TEST_F(ConnectionPointTest, SinkThatDisconnectsEveryoneEndsTheFiring) {
    FakeDispatch* first = NewSink(1);
    AdviseOwned(first);
    AdviseOwned(NewSink(2));
    first->onInvoke = [&] {
        point.UnadviseAll();
        // The table is empty again, so the new sink takes cookie 1.
        EXPECT_EQ(AdviseOwned(NewSink(3)), 1u);
    };

    Fire();
    // Sink 2 is gone, and sink 3, though it sits in slot 1, waits for the next event.
    EXPECT_EQ(log, (std::vector<int>{1}));
    log.clear();
    Fire();
    EXPECT_EQ(log, (std::vector<int>{3}));
}

TEST(ConnectionPoint, ReleasesItsSinksWhenItGoes) {
    FakeContainer container;
    bool destroyed = false;
    auto* sink = new FakeDispatch;
    sink->extraIid = EventsIid;
    sink->destroyed = &destroyed;
    {
        ConnectionPoint point(container, container, EventsIid);
        uint32_t cookie = 0;
        ASSERT_EQ(point.Advise(sink, &cookie), S_OK);
        sink->Release();
        EXPECT_FALSE(destroyed);
    }
    // Destroying the point releases its last reference to the sink.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(container.references, 1u);
}

}  // namespace
}  // namespace kora486
