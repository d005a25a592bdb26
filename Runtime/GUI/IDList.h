#pragma once
// The control IDs of one script's GUI: pairs of (hint, ID) handed out again in the same order in
// every event, so a control keeps its ID from one event to the next. IDs come from one counter for
// the whole process and are never reused. Main thread only.

#include <cstdint>
#include <cstddef>
#include <vector>

namespace GUIControlIDs
{
inline int32_t gNextControlID = 1;
}

struct NativeIDList
{
    struct Pair
    {
        int32_t hint;
        int32_t id;
    };

    void ResetIdx() { position = 0; }

    // The first pair from the position on with this hint gives its ID (the position moves past
    // it); else a new ID is appended at the end and the position moves to the end.
    int32_t CalculateNextFromHintList(int32_t hint)
    {
        for (size_t i = size_t(position); i < pairs.size(); ++i)
        {
            if (pairs[i].hint != hint)
                continue;
            position = int32_t(i) + 1;
            if (pairs[i].id != 0)
                return pairs[i].id;
            break;
        }
        const int32_t id = GUIControlIDs::gNextControlID++;
        pairs.push_back({hint, id});
        position = int32_t(pairs.size());
        return id;
    }

    // Moves the position to the first pair at or after it that holds the ID; nothing when none does.
    void SkipToControlID(int32_t id)
    {
        for (size_t i = size_t(position); i < pairs.size(); ++i)
            if (pairs[i].id == id)
            {
                position = int32_t(i);
                return;
            }
    }

    int32_t position = 0;
    std::vector<Pair> pairs;
};
