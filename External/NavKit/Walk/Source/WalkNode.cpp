/*
 * Gives the searches their bookkeeping: a fixed array of nodes found by polygon reference through
 * hash chains, and a binary heap of node pointers ordered by total. getNode returns the same node
 * for the same reference until clear, so a search can recognise polygons it has met. The memory is
 * taken once in the constructors, and a failed allocation shows in valid.
 */
#include "External/NavKit/Walk/Source/WalkNode.h"

#include <cstring>

// Mixes the high bits of the reference into the low ones, since the pool uses the low bits alone
// as the bucket. The arithmetic relies on unsigned wraparound.
unsigned int dtHashRef(dtPolyRef a)
{
    a += ~(a << 15);
    a ^= (a >> 10);
    a += (a << 3);
    a ^= (a >> 6);
    a += ~(a << 11);
    a ^= (a >> 16);
    return a;
}

dtSearchNodePool::dtSearchNodePool(int maxNodes, int hashSize)
    : m_nodes(nullptr), m_first(nullptr), m_next(nullptr), m_maxNodes(maxNodes), m_hashSize(hashSize), m_nodeCount(0)
{
    // Indices are 16-bit with 0xffff as "none".
    if (maxNodes <= 0 || maxNodes >= DT_NULL_IDX || hashSize <= 0 || (hashSize & (hashSize - 1)) != 0)
        return;
    m_nodes = (dtSearchNode*)dtAlloc(sizeof(dtSearchNode) * (size_t)m_maxNodes);
    m_next = (unsigned short*)dtAlloc(sizeof(unsigned short) * (size_t)m_maxNodes);
    m_first = (unsigned short*)dtAlloc(sizeof(unsigned short) * (size_t)hashSize);
    if (!valid())
        return;
    // Bytes of 0xff make each 16-bit entry 0xffff, which is DT_NULL_IDX.
    std::memset(m_first, 0xff, sizeof(unsigned short) * (size_t)m_hashSize);
    std::memset(m_next, 0xff, sizeof(unsigned short) * (size_t)m_maxNodes);
}

dtSearchNodePool::~dtSearchNodePool()
{
    dtFree(m_nodes);
    dtFree(m_next);
    dtFree(m_first);
}

// Resets the bucket heads and the count; m_next can keep old values because getNode writes an
// entry before linking it. Node pointers from before must not be used afterwards, as their storage
// is handed out again.
void dtSearchNodePool::clear()
{
    if (m_first)
        std::memset(m_first, 0xff, sizeof(unsigned short) * (size_t)m_hashSize);
    m_nodeCount = 0;
}

dtSearchNode* dtSearchNodePool::findNode(dtPolyRef id)
{
    if (!valid())
        return nullptr;
    unsigned short i = m_first[dtHashRef(id) & (unsigned int)(m_hashSize - 1)];
    while (i != DT_NULL_IDX)
    {
        if (m_nodes[i].id == id)
            return &m_nodes[i];
        i = m_next[i];
    }
    return nullptr;
}

dtSearchNode* dtSearchNodePool::getNode(dtPolyRef id)
{
    if (!valid())
        return nullptr;
    const unsigned int bucket = dtHashRef(id) & (unsigned int)(m_hashSize - 1);
    unsigned short i = m_first[bucket];
    while (i != DT_NULL_IDX)
    {
        if (m_nodes[i].id == id)
            return &m_nodes[i];
        i = m_next[i];
    }
    // When the pool is full, references already present are still found above, but new ones get
    // null, which callers have to handle.
    if (m_nodeCount >= m_maxNodes)
        return nullptr;
    i = (unsigned short)m_nodeCount++;
    dtSearchNode* node = &m_nodes[i];
    node->pidx = 0;
    node->cost = 0;
    node->total = 0;
    node->heuristic = 0;
    node->id = id;
    // Zero flags tell a search that this is the first visit. pos is not set here; that is up to
    // the search.
    node->flags = 0;
    m_next[i] = m_first[bucket];
    m_first[bucket] = i;
    return node;
}

dtSearchNodeQueue::dtSearchNodeQueue(int capacity) : m_heap(nullptr), m_capacity(capacity), m_size(0)
{
    if (capacity > 0)
        m_heap = (dtSearchNode**)dtAlloc(sizeof(dtSearchNode*) * (size_t)(capacity + 1));
}

dtSearchNodeQueue::~dtSearchNodeQueue() { dtFree(m_heap); }

dtSearchNode* dtSearchNodeQueue::pop()
{
    dtSearchNode* result = m_heap[0];
    m_size--;
    // The last entry refills the root. If it was the only one, slot 0 is just rewritten and the
    // queue is empty. Calling this on an empty queue is not allowed.
    trickleDown(0, m_heap[m_size]);
    return result;
}

void dtSearchNodeQueue::push(dtSearchNode* node)
{
    if (m_size >= m_capacity)
        return; // the pool never hands out more nodes than the heap holds
    m_size++;
    bubbleUp(m_size - 1, node);
}

// Needs a node whose total has already been lowered: it is moved towards the root only, and a
// raised total would break the heap order. Finding the entry is a linear scan.
void dtSearchNodeQueue::modify(dtSearchNode* node)
{
    for (int i = 0; i < m_size; ++i)
    {
        if (m_heap[i] == node)
        {
            bubbleUp(i, node);
            return;
        }
    }
}

void dtSearchNodeQueue::bubbleUp(int i, dtSearchNode* node)
{
    int parent = (i - 1) / 2;
    while (i > 0 && m_heap[parent]->total > node->total)
    {
        m_heap[i] = m_heap[parent];
        i = parent;
        parent = (i - 1) / 2;
    }
    m_heap[i] = node;
}

// Moves the gap at i down to a leaf, pulling up the smaller child, and lets bubbleUp find the
// place of node from there. For totals 1, 3, 2, 5 a pop takes out 1, lifts 2 to the root and puts
// 5 in its old place, leaving 2, 3, 5.
void dtSearchNodeQueue::trickleDown(int i, dtSearchNode* node)
{
    int child = i * 2 + 1;
    while (child < m_size)
    {
        if (child + 1 < m_size && m_heap[child]->total > m_heap[child + 1]->total)
            child++;
        m_heap[i] = m_heap[child];
        i = child;
        child = i * 2 + 1;
    }
    bubbleUp(i, node);
}
