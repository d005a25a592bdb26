/*
 * Turns the dispatcher's contact manifolds into trigger and contact events. Report sorts each
 * manifold with contacts into trigger overlaps or solid touches, both keyed by serial numbers, and
 * compares them with the sets kept from the previous call to tell what began, went on or ended.
 * Solid touches are sorted by key first, because the grouping and the comparisons walk sorted
 * lists side by side. The stored sets are replaced before the callbacks run, triggers first and
 * contacts after them.
 */
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

// ---------------------------------------------------------------- reports

void PhysicsKitWorld::AddContacts(PhysicsKitContactPair& pair, const ManifoldTouch* first, const ManifoldTouch* last,
                                  float dt) const
{
    // The range holds the manifolds of one actor pair, and the sums are read back and extended for
    // each, so a pair with several manifolds gets the total over all of them.
    for (const ManifoldTouch* touch = first; touch != last; ++touch)
    {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(touch->manifold);
        const btCollisionObject* objectA = manifold->getBody0();
        const btCollisionObject* objectB = manifold->getBody1();
        const bool swap = touch->swap;
        // The library's normal points from its body B towards its body A. When the pair is stored
        // the other way round, the sign turns normal and forces to match the pair's sides.
        const float sign = swap ? -1.0f : 1.0f;
        btVector3 normalForce = ToBt(pair.sumNormalForce);
        btVector3 frictionForce = ToBt(pair.sumFrictionForce);
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            PhysicsKitShape* shape0 = ShapeOf(objectA, point.m_index0);
            PhysicsKitShape* shape1 = ShapeOf(objectB, point.m_index1);
            PhysicsKitContactPoint contact;
            contact.shapeA = swap ? shape1 : shape0;
            contact.shapeB = swap ? shape0 : shape1;
            contact.point = FromBt((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
            contact.normal = FromBt(point.m_normalWorldOnB * sign);
            pair.points.push_back(contact);
            // An impulse divided by the step time is a force: 0.5 over 1/60 s gives 30. This needs
            // a dt other than zero.
            normalForce += point.m_normalWorldOnB * (sign * point.getAppliedImpulse() / dt);
            frictionForce += (point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                              point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2) *
                             (sign / dt);
        }
        pair.sumNormalForce = FromBt(normalForce);
        pair.sumFrictionForce = FromBt(frictionForce);
    }
}

// Sorts the touches by key, reusing the previous order when the dispatcher delivers the same keys
// and manifolds in the same sequence. lastTouchKeys therefore holds the unsorted sequence, which
// is what the next call compares against. Keys arriving as 5, 2, 9 give the order 1, 0, 2.
void PhysicsKitWorld::SortManifoldTouches()
{
    const size_t count = manifoldTouches.size();
    bool same = count == lastTouchKeys.size();
    for (size_t i = 0; same && i < count; ++i)
        same = lastTouchKeys[i].first == manifoldTouches[i].key && lastTouchKeys[i].second == manifoldTouches[i].manifold;
    if (!same)
    {
        lastTouchKeys.resize(count);
        touchOrder.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            lastTouchKeys[i] = {manifoldTouches[i].key, manifoldTouches[i].manifold};
            touchOrder[i] = static_cast<uint32_t>(i);
        }
        // The manifold index breaks ties, so equal keys keep the dispatcher's order.
        std::sort(touchOrder.begin(), touchOrder.end(),
                  [this](uint32_t a, uint32_t b) { return lastTouchKeys[a] < lastTouchKeys[b]; });
    }
    sortedTouches.resize(count);
    // Copies this call's entries even when the order is reused, since their swap flags and actor
    // pointers may differ from last time.
    for (size_t i = 0; i < count; ++i)
        sortedTouches[i] = manifoldTouches[touchOrder[i]];
    std::swap(manifoldTouches, sortedTouches);
}

void PhysicsKitWorld::Report(float dt)
{
    std::set<SerialPair> nowTriggers;
    manifoldTouches.clear();

    const int manifolds = dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        if (manifold->getNumContacts() == 0)
            continue;
        const btCollisionObject* objectA = manifold->getBody0();
        const btCollisionObject* objectB = manifold->getBody1();
        const ObjectInfo* infoA = Info(objectA);
        const ObjectInfo* infoB = Info(objectB);
        if (infoA == nullptr || infoB == nullptr)
            continue;
        const bool triggerA = infoA->shape != nullptr && infoA->shape->IsTrigger();
        const bool triggerB = infoB->shape != nullptr && infoB->shape->IsTrigger();
        if (triggerA || triggerB)
        {
            bool overlapping = false;
            // A manifold can hold points that are close but still apart, with a positive distance;
            // a trigger counts only real contact or penetration.
            for (int p = 0; p < manifold->getNumContacts(); ++p)
                overlapping = overlapping || manifold->getContactPoint(p).getDistance() <= 0.0f;
            if (!overlapping)
                continue;
            const btManifoldPoint& point = manifold->getContactPoint(0);
            PhysicsKitShape* shapeA = ShapeOf(objectA, point.m_index0);
            PhysicsKitShape* shapeB = ShapeOf(objectB, point.m_index1);
            if (shapeA == nullptr || shapeB == nullptr)
                continue;
            // The trigger's serial goes first, and with two triggers that of object A does. The
            // set merges repeats, so a pair with several manifolds is recorded once.
            if (triggerA)
                nowTriggers.insert({shapeA->m_Impl->serial, shapeB->m_Impl->serial});
            else
                nowTriggers.insert({shapeB->m_Impl->serial, shapeA->m_Impl->serial});
            continue;
        }

        PhysicsKitActor* actorA = infoA->actor;
        PhysicsKitActor* actorB = infoB->actor;
        // A controller's capsule reports triggers only; its touches are its moves' hits.
        if (actorA->m_Impl->controller != nullptr || actorB->m_Impl->controller != nullptr)
            continue;
        // Side A is the dynamic actor when one side is static, else the older actor.
        bool swap = false;
        // Gives a pair the same key whichever way round the dispatcher lists it. A static actor
        // with serial 3 and a dynamic one with 7 become {7, 3}; two dynamic actors with 9 and 4
        // become {4, 9}.
        if (actorA->IsDynamic() != actorB->IsDynamic())
            swap = !actorA->IsDynamic();
        else
            swap = actorA->m_Impl->serial > actorB->m_Impl->serial;
        if (swap)
            std::swap(actorA, actorB);
        manifoldTouches.push_back({{actorA->m_Impl->serial, actorB->m_Impl->serial}, m, swap, actorA, actorB});
    }
    SortManifoldTouches();

    // Pairs are remembered by serial because an actor or shape may have been released since the
    // previous call; the lookup then gives null instead of a stale pointer.
    auto liveActor = [&](uint64_t serial) -> PhysicsKitActor* {
        auto it = liveActors.find(serial);
        return it != liveActors.end() ? it->second : nullptr;
    };
    auto liveShape = [&](uint64_t serial) -> PhysicsKitShape* {
        auto it = liveShapes.find(serial);
        return it != liveShapes.end() ? it->second : nullptr;
    };
    auto finish = [&](PhysicsKitContactPair& pair) {
        pair.actorUserDataA = pair.actorA != nullptr ? pair.actorA->GetUserData() : nullptr;
        pair.actorUserDataB = pair.actorB != nullptr ? pair.actorB->GetUserData() : nullptr;
        pair.firstShapeA = pair.actorA != nullptr && !pair.actorA->GetShapes().empty() ? pair.actorA->GetShapes()[0] : nullptr;
        pair.firstShapeB = pair.actorB != nullptr && !pair.actorB->GetShapes().empty() ? pair.actorB->GetShapes()[0] : nullptr;
    };
    // Clamps the group to 2 so that it can index the pair flag table: group 5 uses entry 2.
    auto groupOf = [](PhysicsKitActor* actor) -> uint16_t { return actor != nullptr ? std::min<uint16_t>(actor->GetGroup(), 2) : 0; };

    nowTouching.clear();
    for (const ManifoldTouch& touch : manifoldTouches)
    {
        // Comparing with the last entry alone is enough to merge a pair's manifolds, because equal
        // keys are adjacent after the sort.
        if (nowTouching.empty() || nowTouching.back().key != touch.key)
            nowTouching.push_back({touch.key, touch.actorA, touch.actorB, groupOf(touch.actorA), groupOf(touch.actorB)});
    }

    PhysicsKitContactReport* contactReport = scene->m_ContactReport;
    // Ends first in pair order, then the pairs touching now: both ordered by actor age. Both lists
    // are sorted by key, so each is walked against the other once.
    std::vector<std::pair<PhysicsKitContactPair, uint32_t>> events;
    // If {1,2} and {3,4} touched before and {3,4} and {5,6} touch now, this loop finds {1,2}
    // ended, and the next one finds {3,4} continuing and {5,6} started.
    size_t now = 0;
    for (const PairRecord& record : touching)
    {
        while (now < nowTouching.size() && nowTouching[now].key < record.key)
            ++now;
        if (now < nowTouching.size() && nowTouching[now].key == record.key)
            continue;
        PhysicsKitContactPair pair;
        pair.actorA = liveActor(record.key.first);
        pair.actorB = liveActor(record.key.second);
        finish(pair);
        // A released side keeps the group it had while touching.
        const uint16_t groupA = pair.actorA != nullptr ? groupOf(pair.actorA) : record.groupA;
        const uint16_t groupB = pair.actorB != nullptr ? groupOf(pair.actorB) : record.groupB;
        const uint32_t wanted = scene->m_ActorGroupPairFlags[groupA][groupB];
        if ((wanted & kPhysicsKitEndTouch) != 0)
            events.push_back({std::move(pair), kPhysicsKitEndTouch});
    }
    size_t before = 0;
    const ManifoldTouch* first = manifoldTouches.data();
    for (const PairRecord& record : nowTouching)
    {
        // Finds the end of this pair's run of manifolds, which starts at first.
        const ManifoldTouch* last = first;
        while (last != manifoldTouches.data() + manifoldTouches.size() && last->key == record.key)
            ++last;
        while (before < touching.size() && touching[before].key < record.key)
            ++before;
        uint32_t flags = kPhysicsKitTouch;
        if (before == touching.size() || touching[before].key != record.key)
            flags |= kPhysicsKitStartTouch;
        // Keeps only the events that the two groups ask for; a pair left with none is not
        // reported.
        flags &= scene->m_ActorGroupPairFlags[record.groupA][record.groupB];
        // Points and forces only for a pair that reports: most pairs (bodies without collision
        // messages, sleeping piles) ask for nothing.
        if (flags != 0)
        {
            PhysicsKitContactPair pair;
            pair.actorA = record.actorA;
            pair.actorB = record.actorB;
            AddContacts(pair, first, last, dt);
            finish(pair);
            events.push_back({std::move(pair), flags});
        }
        // Moves on even when the pair was not reported, otherwise the next pair would start at the
        // wrong manifolds.
        first = last;
    }
    // Done after the last read of the old list. It happens without a contact report too, so a
    // report set later does not see long-standing touches as new ones.
    std::swap(touching, nowTouching);

    PhysicsKitTriggerReport* triggerReport = scene->m_TriggerReport;
    std::vector<std::tuple<PhysicsKitShape*, PhysicsKitShape*, int32_t>> triggers;
    for (const SerialPair& key : triggerOverlaps)
    {
        if (nowTriggers.count(key) != 0)
            continue;
        PhysicsKitShape* trigger = liveShape(key.first);
        // A trigger that no longer exists has no flags to ask, so its leave event goes out
        // regardless. The callback can therefore receive null for the trigger, and for the other
        // shape as well.
        if (trigger == nullptr || (trigger->GetFlags() & kPhysicsKitTriggerOnLeave) != 0)
            triggers.emplace_back(trigger, liveShape(key.second), kPhysicsKitTriggerLeave);
    }
    for (const SerialPair& key : nowTriggers)
    {
        PhysicsKitShape* trigger = liveShape(key.first);
        // A pair known from the previous call is a stay, otherwise an enter, so it yields at most
        // one of the two per call.
        const bool stays = triggerOverlaps.count(key) != 0;
        const uint32_t flag = stays ? kPhysicsKitTriggerOnStay : kPhysicsKitTriggerOnEnter;
        if (trigger != nullptr && (trigger->GetFlags() & flag) != 0)
            triggers.emplace_back(trigger, liveShape(key.second), stays ? kPhysicsKitTriggerStay : kPhysicsKitTriggerEnter);
    }
    // Replaced only after both loops have compared against the old set.
    triggerOverlaps = std::move(nowTriggers);

    if (triggerReport != nullptr)
    {
        for (auto& [trigger, other, status] : triggers)
            triggerReport->OnTrigger(trigger, other, status);
    }
    if (contactReport != nullptr)
    {
        for (auto& [pair, flags] : events)
            contactReport->OnContactNotify(pair, flags);
    }
}

