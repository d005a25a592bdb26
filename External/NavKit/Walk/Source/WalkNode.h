/*
 * Lets a search remember, per polygon, the cheapest way found so far and pick the polygon to
 * expand next. The pool owns the nodes and the queue holds pointers into it, so a new search has
 * to clear both. Parents are stored as indices, from which a finished path is read back through
 * getNodeAtIdx.
 */
#pragma once
// Search nodes of the path and neighbourhood searches: a hashed pool and a min-heap open list.
#include "External/NavKit/Walk/Source/WalkCommon.h"

// A node with neither flag has been created but not reached yet. Both bits have to fit the two-bit
// flags field.
static const unsigned int DT_NODE_OPEN = 1;
static const unsigned int DT_NODE_CLOSED = 2;
static const unsigned short DT_NULL_IDX = 0xffff;

struct dtSearchNode
{
    float pos[3];
    float cost;
    float total;
    float heuristic; // the path search's estimate from this polygon to the end, kept from its first visit
    unsigned int pidx : 30; // index of the parent + 1, 0 for none
    unsigned int flags : 2;
    dtPolyRef id;
};

class dtSearchNodePool
{
public:
    dtSearchNodePool(int maxNodes, int hashSize);
    ~dtSearchNodePool();
    dtSearchNodePool(const dtSearchNodePool&) = delete;
    dtSearchNodePool& operator=(const dtSearchNodePool&) = delete;
    bool valid() const { return m_nodes && m_first && m_next; }
    void clear();
    dtSearchNode* getNode(dtPolyRef id);
    dtSearchNode* findNode(dtPolyRef id);
    // Counts from 1, so that 0 can stand for no parent; the first node of the pool has index 1.
    unsigned int getNodeIdx(const dtSearchNode* node) const { return node ? (unsigned int)(node - m_nodes) + 1 : 0; }
    dtSearchNode* getNodeAtIdx(unsigned int idx) { return idx ? &m_nodes[idx - 1] : nullptr; }
    int getMaxNodes() const { return m_maxNodes; }
    int getHashSize() const { return m_hashSize; }
    int getNodeCount() const { return m_nodeCount; }

private:
    dtSearchNode* m_nodes;
    // Index of the first node per bucket; m_next chains on from node to node until DT_NULL_IDX.
    unsigned short* m_first;
    unsigned short* m_next;
    int m_maxNodes;
    int m_hashSize;
    int m_nodeCount;
};

class dtSearchNodeQueue
{
public:
    explicit dtSearchNodeQueue(int capacity);
    ~dtSearchNodeQueue();
    dtSearchNodeQueue(const dtSearchNodeQueue&) = delete;
    dtSearchNodeQueue& operator=(const dtSearchNodeQueue&) = delete;
    bool valid() const { return m_heap != nullptr; }
    void clear() { m_size = 0; }
    // Needs a non-empty queue, like pop.
    dtSearchNode* top() { return m_heap[0]; }
    dtSearchNode* pop();
    void push(dtSearchNode* node);
    void modify(dtSearchNode* node);
    bool empty() const { return m_size == 0; }
    int getCapacity() const { return m_capacity; }

private:
    void bubbleUp(int i, dtSearchNode* node);
    void trickleDown(int i, dtSearchNode* node);
    dtSearchNode** m_heap;
    int m_capacity;
    int m_size;
};

unsigned int dtHashRef(dtPolyRef a);
