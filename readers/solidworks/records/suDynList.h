#pragma once
// A display list: items in stream order in a singly linked list whose nodes are carved
// from blocks of a fixed size, so that lists of many small items cost few allocations.
// A node is sized from the item type it holds, never from a size read from the stream.
#include "readers/solidworks/archive/suArchiveRead.h"

#include "platform/mfc/Object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

template <typename Item, typename Model> class suDynList : public mfc::CObject
{
    struct Node
    {
        Node* next = nullptr;
        Item item;
    };

public:
    // Smallest stream form of one element (display items: their size and type).
    static constexpr std::uint64_t kMinElementBytes = 8;

    explicit suDynList(std::size_t blockSize) : m_blockSize(blockSize) {}
    ~suDynList() override { Clear(); }
    suDynList(const suDynList&) = delete;
    suDynList& operator=(const suDynList&) = delete;

    // Places a copy of the model at the end of the list.
    Item& AddCopy(const Model& model)
    {
        void* place = Carve(sizeof(Node), alignof(Node));
        Node* node = new (place) Node{nullptr, Item(model)};
        if (m_tail)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
        ++m_count;
        return node->item;
    }

    // Count, then that many items, each read into a scratch item and copied in.
    void Serialize(mfc::CArchive& ar) override
    {
        const std::uint32_t n = suReadCount(ar);
        ar.EnsureAvailable(n, kMinElementBytes);
        Model scratch;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            scratch.Read(ar);
            AddCopy(scratch);
        }
    }

    // Destroys the items and frees the blocks, newest first.
    void Clear()
    {
        for (Node* node = m_head; node;)
        {
            Node* next = node->next;
            node->~Node();
            node = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
        while (!m_blocks.empty())
            m_blocks.pop_back();
        m_used = 0;
    }

    std::size_t GetCount() const { return m_count; }
    std::size_t GetBlockCount() const { return m_blocks.size(); }
    std::size_t GetBlockSize() const { return m_blockSize; }

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = const Item*;
        using reference = const Item&;

        const_iterator() = default;
        explicit const_iterator(const Node* node) : m_node(node) {}
        reference operator*() const { return m_node->item; }
        pointer operator->() const { return &m_node->item; }
        const_iterator& operator++()
        {
            m_node = m_node->next;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            m_node = m_node->next;
            return old;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        const Node* m_node = nullptr;
    };

    const_iterator begin() const { return const_iterator(m_head); }
    const_iterator end() const { return const_iterator(); }

private:
    struct Block
    {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
    };

    void* Carve(std::size_t size, std::size_t alignment)
    {
        if (!m_blocks.empty())
        {
            const std::size_t start = (m_used + alignment - 1) / alignment * alignment;
            if (start + size <= m_blocks.back().size)
            {
                m_used = start + size;
                return m_blocks.back().bytes.get() + start;
            }
        }
        // A node larger than a block gets a block of twice its size.
        const std::size_t blockSize = size > m_blockSize ? 2 * size : m_blockSize;
        m_blocks.push_back(Block{std::make_unique<std::byte[]>(blockSize), blockSize});
        m_used = size;
        return m_blocks.back().bytes.get();
    }

    std::size_t m_blockSize;
    std::vector<Block> m_blocks;
    std::size_t m_used = 0;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    std::size_t m_count = 0;
};
