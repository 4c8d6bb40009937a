#pragma once
// Recursive walks over scene nodes and documents remember what they are inside of, so that
// cyclic input (a node among its own descendants, a document that places itself through
// instances) ends the recursion instead of running forever.
#include <unordered_set>

namespace quorin
{

class ActiveWalk
{
public:
    // Marks the object as entered for its lifetime; Entered() is false when the walk is
    // already inside the object, which the caller then skips.
    class Entry
    {
    public:
        Entry(ActiveWalk& walk, const void* object)
            : m_walk(walk), m_object(object), m_entered(walk.m_active.insert(object).second)
        {
        }
        ~Entry()
        {
            if (m_entered)
                m_walk.m_active.erase(m_object);
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        bool Entered() const { return m_entered; }

    private:
        ActiveWalk& m_walk;
        const void* m_object;
        bool m_entered;
    };

private:
    std::unordered_set<const void*> m_active;
};

// The walk of visitors over the scene graph (Accept).
ActiveWalk& SceneWalk();
// The gathering of bounding boxes.
ActiveWalk& BoundingBoxWalk();

} // namespace quorin
