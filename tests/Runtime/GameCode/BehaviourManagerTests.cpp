// The update managers: key order, stable order from pass to pass, and behaviours that join or
// leave while a pass runs.

#include <gtest/gtest.h>

#include <map>

#include "GameCodeFixture.h"

namespace
{
using Strings = std::vector<std::string>;

// Makes scripts that write their calls to the fixture's journal, runs the update managers over
// them and compares what was written. Pass() is the usual step: it empties the journal, runs one
// BehaviourManager update and returns the calls in order. Tests mostly compare two passes in a
// row, since a change made during a pass often shows only in the next one. The managers are shared
// instances, so nodes inserted by hand are taken out again before a test ends.
class UpdatePasses : public GameCodeFixture
{
public:
    // One BehaviourManager pass; its calls.
    Strings Pass()
    {
        Journal().clear();
        BehaviourManager::Instance().Update();
        return Journal();
    }
};

TEST_F(UpdatePasses, KeysAscendThenJoiningOrderAndTheOrderStays)
{
    // The keys are mixed on purpose: sorting by key gives -1, 0, 100, and within a key the script
    // made first comes first, so b-1 precedes e-1 and a100 precedes d100.
    MakeScript("a100", 100);
    MakeScript("b-1", -1);
    MakeScript("c0", 0);
    MakeScript("d100", 100);
    MakeScript("e-1", -1);
    const Strings expected = {"b-1.Update", "e-1.Update", "c0.Update", "a100.Update", "d100.Update"};
    EXPECT_EQ(Pass(), expected);
    EXPECT_EQ(Pass(), expected);
}

TEST_F(UpdatePasses, EachManagerCallsItsOwnOperation)
{
    TestScript* script = MakeUnattachedScript("s");
    // Set before AddToManager, so that this one script is in all four managers when the loop below
    // starts.
    script->hasFixedUpdate = script->hasLateUpdate = script->joinsUpdateManager = true;
    // Joined by hand: the managers do not ask for a game object.
    script->AddToManager();
    // BehaviourManager and UpdateManager both produce "s.Update", so the managers are run one at a
    // time with an emptied journal; a single combined run could not tell them apart.
    const std::pair<BaseBehaviourManager*, const char*> managers[] = {
        {&BehaviourManager::Instance(), "s.Update"},
        {&FixedBehaviourManager::Instance(), "s.FixedUpdate"},
        {&LateBehaviourManager::Instance(), "s.LateUpdate"},
        {&UpdateManager::Instance(), "s.Update"},
    };
    for (const auto& [manager, call] : managers)
    {
        Journal().clear();
        manager->Update();
        EXPECT_EQ(Journal(), Strings{call});
    }
    script->RemoveFromManager();
}

// What the first behaviour ("a") does during its first call; "b" and "c" share its key, "z" has a
// later one; "n" is made disabled and may be enabled by a reaction.
struct DuringPassCase
{
    const char* name;
    // Runs once, inside a's first call, with the scripts by name.
    std::function<void(std::map<std::string, TestScript*>& scripts, GameCodeFixture& fixture)> reaction;
    // Script names called in the pass in which the reaction runs, without the ".Update" part.
    Strings firstPass;
    // Names called in the following pass, when the reaction no longer acts and the changed lists
    // show.
    Strings secondPass;
};

class DuringPass : public UpdatePasses
{
public:
    // Makes the fixture's destruction helpers reachable from the table's reactions.
    void Destroy(TestScript* script) { DestroyScript(script); }
    // Skips DestroyScript and deletes the object directly, so the node has to drop out of the pass
    // through the destruction itself.
    void DestroyRaw(TestScript* script) { DestroyObject(script); }
};

TEST_F(DuringPass, JoiningAndLeavingInsideAPass)
{
    // The cast holds because the test body passes *this, and a TEST_F body belongs to a class
    // derived from DuringPass.
    const auto destroy = [](TestScript* script, GameCodeFixture& fixture) {
        static_cast<DuringPass&>(fixture).Destroy(script);
    };
    // Two rules explain the rows. A script that leaves before its turn is not called, and one that
    // joins during the pass waits for the next pass, where it stands behind the others of its key.
    const DuringPassCase cases[] = {
        {"nothing happens", [](auto&, auto&) {},
         {"a", "b", "c", "z"}, {"a", "b", "c", "z"}},
        {"a disables itself", [](auto& s, auto&) { s["a"]->SetEnabled(false); },
         {"a", "b", "c", "z"}, {"b", "c", "z"}},
        {"a disables the next one", [](auto& s, auto&) { s["b"]->SetEnabled(false); },
         {"a", "c", "z"}, {"a", "c", "z"}},
        {"a disables one of a later key", [](auto& s, auto&) { s["z"]->SetEnabled(false); },
         {"a", "b", "c"}, {"a", "b", "c"}},
        {"a enables a new one", [](auto& s, auto&) { s["n"]->SetEnabled(true); },
         {"a", "b", "c", "z"}, {"a", "b", "c", "n", "z"}},
        {"a leaves and rejoins at once", [](auto& s, auto&) {
             // Its own call has already begun, so the first pass is unchanged. Rejoining puts a
             // behind b and c under key 5 but still ahead of z under key 9: b, c, a, z.
             s["a"]->SetEnabled(false);
             s["a"]->SetEnabled(true);
         },
         {"a", "b", "c", "z"}, {"b", "c", "a", "z"}},
        {"a makes the next one leave and rejoin", [](auto& s, auto&) {
             // Leaving costs b its turn in this pass even though it is back at once; next time it
             // follows c.
             s["b"]->SetEnabled(false);
             s["b"]->SetEnabled(true);
         },
         {"a", "c", "z"}, {"a", "c", "b", "z"}},
        {"a deactivates the game object of the last one", [](auto& s, auto&) {
             s["c"]->GetGameObject()->MakeInactive(Zentro::kDeactivateByRequest);
         },
         {"a", "b", "z"}, {"a", "b", "z"}},
        {"a is destroyed inside its own call", [=](auto& s, auto& f) { destroy(s["a"], f); },
         {"a", "b", "c", "z"}, {"b", "c", "z"}},
        {"a destroys the next one", [=](auto& s, auto& f) { destroy(s["b"], f); },
         {"a", "c", "z"}, {"a", "c", "z"}},
        {"a is deleted without leaving first", [](auto& s, auto& f) { static_cast<DuringPass&>(f).DestroyRaw(s["a"]); },
         {"a", "b", "c", "z"}, {"b", "c", "z"}},
        {"a disables everybody", [](auto& s, auto&) {
             for (const char* name : {"a", "b", "c", "z"})
                 s[name]->SetEnabled(false);
         },
         {"a"}, {}},
    };
    // The first pass after the lists changed walks the links; a pass over unchanged lists reads
    // them from the manager's dispatch array until a call changes them.
    for (const bool listsSettled : {false, true})
    {
        for (const DuringPassCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(listsSettled ? "after a pass over the same lists" : "first pass over the lists");
            // A reaction may destroy scripts and leave their pointers in this map, so the clean-up
            // at the end looks each pointer up in m_Created before using it.
            std::map<std::string, TestScript*> scripts;
            for (const char* name : {"a", "b", "c"})
                scripts[name] = MakeScript(name, 5);
            scripts["z"] = MakeScript("z", 9);
            scripts["n"] = MakeScript("n", 5);
            // Out of the manager before the pass but keeping key 5, so when a enables it, it lines
            // up after c and before z.
            scripts["n"]->SetEnabled(false);
            const auto names = [](const Strings& calls) {
                Strings result;
                for (const std::string& call : calls)
                    result.push_back(call.substr(0, call.find('.')));
                return result;
            };
            if (listsSettled)
            {
                // Runs before the reaction is installed, so this pass changes nothing and only
                // settles the lists.
                EXPECT_EQ(names(Pass()), (Strings{"a", "b", "c", "z"}));
            }
            // Where a survives it is called again in the second pass. Without this flag it would
            // react again, and b, for example, would lose its turn a second time.
            bool reacted = false;
            scripts["a"]->reaction = [&](TestScript&, const std::string&) {
                if (!reacted)
                {
                    // Set before the reaction runs, because the reaction may destroy the script
                    // that holds this closure.
                    reacted = true;
                    c.reaction(scripts, *this);
                }
            };

            EXPECT_EQ(names(Pass()), c.firstPass);
            EXPECT_EQ(names(Pass()), c.secondPass);

            // Out of the managers before the next case.
            for (auto& [name, script] : scripts)
                if (std::find(m_Created.begin(), m_Created.end(), script) != m_Created.end())
                    DestroyScript(script);
        }
    }
}

TEST_F(UpdatePasses, AKeyFirstUsedDuringAPassWaitsForTheNextPass)
{
    TestScript* a = MakeScript("a", 0);
    TestScript* late = MakeScript("late", 50);
    late->SetEnabled(false);
    // Fires in both passes; the second time late is already enabled and nothing changes. Key 50
    // lies ahead of the pass when late joins, yet the first pass does not call it.
    a->reaction = [&](TestScript&, const std::string&) { late->SetEnabled(true); };
    EXPECT_EQ(Pass(), Strings{"a.Update"});
    EXPECT_EQ(Pass(), (Strings{"a.Update", "late.Update"}));
}

TEST_F(UpdatePasses, DeletingAManagerLeavesItsNodesUnlinked)
{
    TestScript* a = MakeUnattachedScript("a");
    TestScript* b = MakeUnattachedScript("b");
    // A separate manager rather than the shared instance, so the test can delete it. The nodes go
    // in directly with keys 3 and -3, hence b runs before a.
    auto* manager = new BehaviourManager;
    manager->Insert(a->updateNode, 3);
    manager->Insert(b->updateNode, -3);
    manager->Update();
    EXPECT_EQ(Journal(), (Strings{"b.Update", "a.Update"}));
    // The nodes live in the scripts and outlast the manager; any left linked would point into
    // freed list memory.
    delete manager;
    EXPECT_FALSE(a->updateNode.IsLinked());
    EXPECT_FALSE(b->updateNode.IsLinked());
}

TEST_F(UpdatePasses, InsertingAJoinedNodeMovesIt)
{
    TestScript* a = MakeUnattachedScript("a");
    TestScript* b = MakeUnattachedScript("b");
    BehaviourManager& manager = BehaviourManager::Instance();
    manager.Insert(a->updateNode, 0);
    manager.Insert(b->updateNode, 1);
    EXPECT_EQ(Pass(), (Strings{"a.Update", "b.Update"}));
    // Re-inserted under a later key: it leaves key 0 and waits in the new key's pending list.
    manager.Insert(a->updateNode, 2);
    EXPECT_EQ(Pass(), (Strings{"b.Update", "a.Update"}));
    // Both nodes were inserted by hand into the shared manager, so they are unlinked by hand too.
    a->updateNode.Unlink();
    b->updateNode.Unlink();
}
}
