#pragma once
// PWArray: a growable array, mostly of pointers, whose reads test the index.
//
// The array owns its slot array, never the elements: owners that own the pointed-to objects
// call DeleteAll (or delete one by one and then RemoveAll). Growth is by a fixed step of 2000
// slots, so lists of many thousand articles grow in few steps. Nothing here locks; an array
// shared between threads is guarded by its owner's lock.
//
// Out-of-range reads and removals answer T() (null for pointers). Slots between the old count
// and an index stored past the end hold T() as well.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

template <typename T>
class PWArray {
public:
    enum { kDefaultGrowBy = 2000 };

    PWArray() : m_capacity(0), m_count(0), m_growBy(kDefaultGrowBy), m_slots(nullptr) {}
    virtual ~PWArray() { delete[] m_slots; }

    PWArray(const PWArray& other) : m_capacity(0), m_count(0), m_growBy(other.m_growBy), m_slots(nullptr)
    {
        CopyFrom(other);
    }
    PWArray& operator=(const PWArray& other)
    {
        if (this != &other) {
            RemoveAll();
            m_growBy = other.m_growBy;
            CopyFrom(other);
        }
        return *this;
    }
    PWArray(PWArray&& other) noexcept
        : m_capacity(other.m_capacity), m_count(other.m_count), m_growBy(other.m_growBy),
          m_slots(other.m_slots)
    {
        other.m_capacity = 0;
        other.m_count = 0;
        other.m_slots = nullptr;
    }
    PWArray& operator=(PWArray&& other) noexcept
    {
        if (this != &other) {
            delete[] m_slots;
            m_capacity = other.m_capacity;
            m_count = other.m_count;
            m_growBy = other.m_growBy;
            m_slots = other.m_slots;
            other.m_capacity = 0;
            other.m_count = 0;
            other.m_slots = nullptr;
        }
        return *this;
    }

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowBy() const { return m_growBy; }
    bool IsEmpty() const { return m_count == 0; }

    // The element, or T() when the index is negative or not below the count.
    T GetAt(int index) const
    {
        if (index < 0 || index >= m_count)
            return T();
        return m_slots[index];
    }

    // Stores at the end, growing like an insertion past the end.
    void Add(const T& element) { InsertAt(m_count, element); }

    // Inserts before the element at the index; at or past the end the count becomes index + 1.
    // A negative index is refused (false) rather than writing before the slot array.
    bool InsertAt(int index, const T& element)
    {
        if (index < 0)
            return false;
        if (m_count == m_capacity)
            Grow(1);
        if (index < m_count) {
            for (int i = m_count; i > index; --i)
                m_slots[i] = m_slots[i - 1];
            m_slots[index] = element;
            ++m_count;
            return true;
        }
        if (index >= m_capacity)
            Grow(index - m_capacity + 1);
        m_slots[index] = element;
        m_count = index + 1;
        return true;
    }

    // Replaces the element at the index; past the end the array grows to fit (count index + 1).
    bool SetAt(int index, const T& element)
    {
        if (index < 0)
            return false;
        if (index < m_count) {
            m_slots[index] = element;
            return true;
        }
        return InsertAt(index, element);
    }

    // Removes and returns the element, shifting the tail down; T() and no change when out of range.
    T RemoveAt(int index)
    {
        if (index < 0 || index >= m_count)
            return T();
        T element = m_slots[index];
        for (int i = index; i < m_count - 1; ++i)
            m_slots[i] = m_slots[i + 1];
        --m_count;
        m_slots[m_count] = T();
        return element;
    }

    // Deletes the element (when not null) and removes it. Pointer elements only.
    bool DeleteAt(int index)
    {
        static_assert(std::is_pointer<T>::value, "DeleteAt needs pointer elements");
        if (index < 0 || index >= m_count)
            return false;
        T element = RemoveAt(index);
        delete element;
        return true;
    }

    // Deletes every element, front to back, and empties the array. The elements are taken out
    // of the array first and then deleted in order: the same result as deleting index 0 until
    // nothing is left, without shifting the tail once per element (article lists are large).
    // A destructor that looks for its object in this array does not find it, as before.
    bool DeleteAll()
    {
        static_assert(std::is_pointer<T>::value, "DeleteAll needs pointer elements");
        T* slots = m_slots;
        const int count = m_count;
        const int capacity = m_capacity;
        m_slots = nullptr;
        m_count = 0;
        m_capacity = 0;
        for (int i = 0; i < count; ++i)
            delete slots[i];
        if (!m_slots) {
            // Keep the slot array for reuse unless a destructor already gave the array new slots.
            m_slots = slots;
            m_capacity = capacity;
            for (int i = 0; i < count; ++i)
                m_slots[i] = T();
        } else {
            delete[] slots;
        }
        return true;
    }

    // Frees the slot array; the elements are not deleted.
    bool RemoveAll()
    {
        delete[] m_slots;
        m_slots = nullptr;
        m_capacity = 0;
        m_count = 0;
        return true;
    }

    // Moves the element at from so that it stands at to after its removal.
    bool Move(int from, int to)
    {
        if (from < 0 || from >= m_count || to < 0 || to >= m_count)
            return false;
        if (from == to)
            return true;
        T element = RemoveAt(from);
        return InsertAt(to, element);
    }

    // Swaps two elements; false unless both indexes are in range.
    bool Exchange(int a, int b)
    {
        if (a < 0 || a >= m_count || b < 0 || b >= m_count)
            return false;
        std::swap(m_slots[a], m_slots[b]);
        return true;
    }

    // Enlarges the slot array by the needed number of slots, at least by the growth step.
    bool Grow(int needed)
    {
        const int step = needed >= m_growBy ? needed : m_growBy;
        T* slots = new T[static_cast<size_t>(m_capacity) + static_cast<size_t>(step)]();
        for (int i = 0; i < m_count; ++i)
            slots[i] = m_slots[i];
        delete[] m_slots;
        m_slots = slots;
        m_capacity += step;
        return true;
    }

    // Direct access to the slots in use (null while nothing was ever stored).
    T* GetData() { return m_slots; }
    const T* GetData() const { return m_slots; }

private:
    void CopyFrom(const PWArray& other)
    {
        if (other.m_count == 0)
            return;
        Grow(other.m_count);
        for (int i = 0; i < other.m_count; ++i)
            m_slots[i] = other.m_slots[i];
        m_count = other.m_count;
    }

    int32_t m_capacity;
    int32_t m_count;
    int32_t m_growBy;
    T* m_slots;
};
