#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>

#include "datatype/impl/list_node.h"

namespace mirelto {

/// The nodes of a list in their order, tombstones included, behind a head that is never live.
///
/// The order is kept in a randomized search tree (a treap) in which every subtree knows its
/// number of live nodes and its oldest key. So no search walks over a run of tombstones or of
/// newer inserts: each takes logarithmic time, and the two live ends are at hand.
class NodeChain {
public:
    /// Steps over the live nodes, and is the range from its node to the end. It is good until
    /// the chain changes.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Node;
        using difference_type = std::ptrdiff_t;
        using pointer = const Node*;
        using reference = const Node&;

        explicit Iterator(Node* node) : node_(node) {}

        Iterator begin() const { return *this; }
        Iterator end() const { return Iterator(nullptr); }
        const Node& operator*() const { return *node_; }
        Iterator& operator++() { return *this = Iterator(liveNeighbour(*node_, AFTER)); }
        bool operator==(const Iterator& other) const { return node_ == other.node_; }
        bool operator!=(const Iterator& other) const { return node_ != other.node_; }

    private:
        Node* node_;
    };

    NodeChain() { link(nullptr, {{Timestamp::minimum()}}); }
    NodeChain(NodeChain&&) = default;
    NodeChain& operator=(NodeChain&&) = default;

    /// Neither counts the head.
    std::size_t liveCount() const { return root_->liveCount; }
    std::size_t nodeCount() const { return index_.size() - 1; }

    Node& head() const { return *head_; }
    Iterator liveNodes() const { return Iterator(firstLive_); }
    // These give null when there is no such node.
    Node* find(const HashKey& key);
    Node* firstLive() const { return firstLive_; }
    Node* lastLive() const { return lastLive_; }
    Node* liveAt(std::size_t position) const;
    static Node* next(Node& node);
    static Node* liveAfter(Node& node) { return liveNeighbour(node, AFTER); }
    /// The nearest live node before `node`, or else the head.
    Node& liveBefore(Node& node) const {
        auto* before = liveNeighbour(node, BEFORE);
        return before ? *before : head();
    }
    /// How many live nodes come before `node`.
    static std::size_t liveRank(const Node& node);

    /// Where an insert of that timestamp goes: after `anchor` and the run of newer nodes behind it.
    Node& skipNewer(Node& anchor, const Timestamp& timestamp) const;

    /// Null, with nothing changed, when the chain already holds the key.
    Node* insertAfter(Node& previous, Node node) {
        return link(static_cast<TreeNode*>(&previous), std::move(node));
    }
    /// Turns a live node into a tombstone.
    void bury(Node& node);
    /// Frees the tombstones that match. Pointers to the other nodes stay good.
    void eraseTombstones(const std::function<bool(const Node&)>& matches);

private:
    enum Side { BEFORE = 0, AFTER = 1 };

    struct TreeNode : Node {
        TreeNode* parent = nullptr;
        TreeNode* child[2] = {};
        std::uint32_t priority = 0;  // Above those of its children.
        std::uint32_t liveCount = 0;
        const Timestamp* oldest = nullptr;
    };

    static Side opposite(Side side) { return side == BEFORE ? AFTER : BEFORE; }
    static TreeNode* outermost(TreeNode* subtree, Side side);
    template <typename Holds, typename Matches>
    static TreeNode* search(TreeNode* from, Side side, Holds holds, Matches matches);
    static TreeNode* neighbour(Node& node, Side side);
    static TreeNode* liveNeighbour(Node& node, Side side);
    static void summarize(TreeNode& node);
    static void summarizeUpwards(TreeNode* node);

    TreeNode*& linkTo(const TreeNode& node);
    void rotateUp(TreeNode& node);
    Node* link(TreeNode* previous, Node node);
    void unlink(TreeNode& node);

    std::map<HashKey, TreeNode> index_;  // Owns the nodes.
    TreeNode* root_ = nullptr;
    TreeNode* head_ = nullptr;
    TreeNode* firstLive_ = nullptr;
    TreeNode* lastLive_ = nullptr;
};

}  // namespace mirelto
