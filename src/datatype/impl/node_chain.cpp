/*
 * Keeps a list's nodes in a treap whose left-to-right order is the list order, while a map by key
 * owns them and finds them. Inserting hangs a leaf next to its predecessor and rotates it up by
 * priority; erasing rotates a node down to a leaf. Either way the summaries are recomputed from
 * the changed spot to the root, because positions, ranks and neighbour searches rely on them to
 * skip whole subtrees. The raw pointers between nodes hold because std::map does not move its
 * elements.
 */
#include "datatype/impl/node_chain.h"

#include <random>

namespace mirelto {
namespace {

// Not derived from the keys, or a peer could choose keys that unbalance the tree.
std::uint32_t randomPriority() {
    thread_local std::minstd_rand generator(std::random_device{}());
    return static_cast<std::uint32_t>(generator());
}

}  // namespace

Node* NodeChain::find(const HashKey& key) {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second;
}

Node* NodeChain::liveAt(std::size_t position) const {
    for (auto* node = root_; node;) {
        const std::size_t before = node->child[BEFORE] ? node->child[BEFORE]->liveCount : 0;
        if (position == before && node->live) return node;
        const auto side = position < before ? BEFORE : AFTER;
        // Counts off what lies before the next subtree. With 3 live nodes before a live node,
        // position 5 becomes 5 - 3 - 1 = 1 on the far side. A tombstone counts as 0, so there
        // position 3 goes on as 0.
        if (side == AFTER) position -= before + node->live;
        node = node->child[side];
    }
    return nullptr;
}

std::size_t NodeChain::liveRank(const Node& node) {
    const auto liveIn = [](const TreeNode* subtree) { return subtree ? subtree->liveCount : 0; };
    const auto* at = static_cast<const TreeNode*>(&node);
    std::size_t rank = liveIn(at->child[BEFORE]);
    for (; at->parent; at = at->parent) {
        const auto& parent = *at->parent;
        if (parent.child[AFTER] == at) rank += liveIn(parent.child[BEFORE]) + parent.live;
    }
    return rank;
}

NodeChain::TreeNode* NodeChain::outermost(TreeNode* subtree, Side side) {
    while (subtree->child[side]) subtree = subtree->child[side];
    return subtree;
}

/// The nearest node on that side of `from` that `matches`. `holds` tells whether a subtree has one.
template <typename Holds, typename Matches>
NodeChain::TreeNode* NodeChain::search(TreeNode* from, Side side, Holds holds, Matches matches) {
    auto* node = from;
    // Climbs while the subtree on the wanted side has no match. Ancestors reached from that side
    // are passed over, since they lie the other way; the first one reached from the other side is
    // the next candidate.
    while (!node->child[side] || !holds(*node->child[side])) {
        while (node->parent && node->parent->child[side] == node) node = node->parent;
        node = node->parent;
        if (!node || matches(*node)) return node;
    }
    // This subtree is known to hold a match, so the descent takes the nearer child first, then the
    // node itself, then the farther child without a null check. That works only if `holds` is true
    // exactly when some node in the subtree `matches`.
    for (node = node->child[side];;) {
        auto* nearer = node->child[opposite(side)];
        if (nearer && holds(*nearer)) {
            node = nearer;
        } else if (matches(*node)) {
            return node;
        } else {
            node = node->child[side];
        }
    }
}

NodeChain::TreeNode* NodeChain::neighbour(Node& node, Side side) {
    const auto any = [](const TreeNode&) { return true; };
    return search(static_cast<TreeNode*>(&node), side, any, any);
}

NodeChain::TreeNode* NodeChain::liveNeighbour(Node& node, Side side) {
    return search(
        static_cast<TreeNode*>(&node), side,
        [](const TreeNode& subtree) { return subtree.liveCount > 0; },
        [](const TreeNode& candidate) { return candidate.live; });
}

Node* NodeChain::next(Node& node) { return neighbour(node, AFTER); }

Node& NodeChain::skipNewer(Node& anchor, const Timestamp& timestamp) const {
    // With timestamps 9, 7, 3 behind the anchor, an insert of 5 stops at 3 and goes after 7. If 3
    // came first, the step back would give the anchor itself.
    auto* notNewer = search(
        static_cast<TreeNode*>(&anchor), AFTER,
        [&](const TreeNode& subtree) { return !(timestamp < *subtree.oldest); },
        [&](const TreeNode& candidate) { return !(timestamp < candidate.key.timestamp); });
    return *(notNewer ? neighbour(*notNewer, BEFORE) : outermost(root_, AFTER));
}

void NodeChain::bury(Node& node) {
    node.live = false;
    summarizeUpwards(static_cast<TreeNode*>(&node));
    if (&node == firstLive_) firstLive_ = liveNeighbour(node, AFTER);
    if (&node == lastLive_) lastLive_ = liveNeighbour(node, BEFORE);
}

void NodeChain::eraseTombstones(const std::function<bool(const Node&)>& matches) {
    for (auto at = index_.begin(); at != index_.end();) {
        auto& node = at->second;
        const bool erased = !node.live && &node != head_ && matches(node);
        // Cut off first, since erasing from the index frees the node that its neighbours in the
        // tree still point to.
        if (erased) unlink(node);
        at = erased ? index_.erase(at) : std::next(at);
    }
}

void NodeChain::summarize(TreeNode& node) {
    node.liveCount = node.live;
    node.oldest = &node.key.timestamp;
    for (const auto* child : node.child) {
        if (!child) continue;
        node.liveCount += child->liveCount;
        if (*child->oldest < *node.oldest) node.oldest = child->oldest;
    }
}

void NodeChain::summarizeUpwards(TreeNode* node) {
    for (; node; node = node->parent) summarize(*node);
}

NodeChain::TreeNode*& NodeChain::linkTo(const TreeNode& node) {
    // The comparison serves as the index: true is AFTER (1), false is BEFORE (0).
    return node.parent ? node.parent->child[node.parent->child[AFTER] == &node] : root_;
}

/// Lifts `node` above its parent, keeping the order. Its own summary is left to the caller.
void NodeChain::rotateUp(TreeNode& node) {
    auto& parent = *node.parent;
    const auto side = parent.child[AFTER] == &node ? AFTER : BEFORE;
    auto* between = std::exchange(node.child[opposite(side)], &parent);
    // Has to come before parent.parent changes, which linkTo reads to find the link.
    linkTo(parent) = &node;
    node.parent = std::exchange(parent.parent, &node);
    parent.child[side] = between;
    if (between) between->parent = &parent;
    summarize(parent);
}

Node* NodeChain::link(TreeNode* previous, Node node) {
    const auto key = node.key;
    const auto [at, isNew] = index_.try_emplace(key, TreeNode{std::move(node)});
    if (!isNew) return nullptr;
    auto& added = at->second;
    added.priority = randomPriority();

    if (!previous) {
        root_ = head_ = &added;
    } else if (auto* following = previous->child[AFTER]) {
        // The place right after `previous` is the BEFORE end of its AFTER subtree, where that
        // child link is free.
        added.parent = outermost(following, BEFORE);
        added.parent->child[BEFORE] = &added;
    } else {
        added.parent = previous;
        previous->child[AFTER] = &added;
    }
    while (added.parent && added.parent->priority < added.priority) rotateUp(added);
    summarizeUpwards(&added);

    if (added.live && !liveNeighbour(added, BEFORE)) firstLive_ = &added;
    if (added.live && !liveNeighbour(added, AFTER)) lastLive_ = &added;
    return &added;
}

/// Sinks the node to a leaf and cuts it off.
void NodeChain::unlink(TreeNode& node) {
    while (node.child[BEFORE] || node.child[AFTER]) {
        const auto [before, after] = node.child;
        // Lifts the child of higher priority, so that it may stand above its sibling.
        rotateUp(!after || (before && before->priority > after->priority) ? *before : *after);
    }
    linkTo(node) = nullptr;
    summarizeUpwards(node.parent);
}

}  // namespace mirelto
