/*
 * Each class template derives from a standard container, so the usual standard calls work beside
 * the added ones. Deletion of pointees goes through one shared helper that picks the way to delete
 * from the element type. Searches compare with ==, so for pointers they match the address and not
 * the object behind it.
 */
#pragma once
// The engine's containers: standard library containers with the few
// operations the engine needs over and over. A container of pointers owns
// nothing by itself; an owner empties it with deleteMembers.

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <queue>
#include <stack>
#include <type_traits>
#include <vector>

namespace containers_detail {
template <typename T>
void deleteObject(T& element)
{
    // The choice is made at compile time: a raw pointer has no get(), so the other branch must not
    // be compiled for it.
    if constexpr (std::is_pointer_v<T>) {
        delete element;
    } else {
        // Weak references stand for their target: delete it when still alive.
        if (auto* target = element.get())
            delete target;
    }
}
}

template <typename T>
class Array : public std::vector<T> {
public:
    using std::vector<T>::vector;
    Array() = default;

    // Linear search for the first match, or -1: in {5, 7, 7}, find(7) gives 1.
    int find(const T& x) const
    {
        for (size_t i = 0; i < this->size(); ++i)
            if ((*this)[i] == x)
                return int(i);
        return -1;
    }
    bool push_backUnique(const T& x)
    {
        if (find(x) != -1)
            return false;
        this->push_back(x);
        return true;
    }
    // Repeats inside other collapse too: {1, 2} given {2, 3, 3} becomes {1, 2, 3}.
    void push_backUnique(const Array<T>& other)
    {
        for (const T& x : other)
            push_backUnique(x);
    }
    // The array must not be passed to itself: insert may not read from the container it changes.
    void push_backArray(const Array<T>& other) { this->insert(this->end(), other.begin(), other.end()); }
    void remove(const T& x)
    {
        int i = find(x);
        if (i != -1)
            removeAtIndex(i);
    }
    // The index must be that of an existing element; find's -1 has to be filtered out first, as
    // remove does.
    void removeAtIndex(int i) { this->erase(this->begin() + i); }
    void deleteAtIndex(int i)
    {
        containers_detail::deleteObject((*this)[i]);
        removeAtIndex(i);
    }
    // A pointer held twice would be deleted twice, so each may appear only once.
    void deleteMembers()
    {
        for (T& x : *this)
            containers_detail::deleteObject(x);
        this->clear();
    }
    int count() const { return int(this->size()); }
};

template <typename T>
class LinkedList : public std::list<T> {
public:
    using std::list<T>::list;
    LinkedList() = default;

    // Hides std::list::remove, which drops every match; this one stops at the first.
    void remove(const T& x)
    {
        for (auto it = this->begin(); it != this->end(); ++it)
            if (*it == x) {
                this->erase(it);
                return;
            }
    }
    void deleteMember(const T& x)
    {
        for (auto it = this->begin(); it != this->end(); ++it)
            if (*it == x) {
                T element = *it;
                containers_detail::deleteObject(element);
                this->erase(it);
                return;
            }
    }
    void deleteMembers()
    {
        for (T& x : *this)
            containers_detail::deleteObject(x);
        this->clear();
    }
};

template <typename T>
class Stack : public std::stack<T, std::deque<T>> {
public:
    // Moves every element of other onto this stack, other's top first; other ends empty.
    void pushStack(Stack<T>& other)
    {
        // The order turns round: 1, 2, 3 with 3 on top arrives with 1 on top. Given itself, the
        // loop would never end.
        while (!other.empty()) {
            this->push(other.top());
            other.pop();
        }
    }
    void clear()
    {
        while (!this->empty())
            this->pop();
    }
};

template <typename T>
class Queue : public std::queue<T, std::deque<T>> {
};

template <typename K, typename V, typename C = std::less<K>>
class AssociativeMap : public std::multimap<K, V, C> {
public:
    // Deletes the mapped values only; keys that are pointers are left alone.
    void deleteMembers()
    {
        for (auto& entry : *this)
            containers_detail::deleteObject(entry.second);
        this->clear();
    }
};

template <typename K, typename V, typename C = std::less<K>>
class AssociativeUniqueMap : public std::map<K, V, C> {
public:
    void deleteMembers()
    {
        for (auto& entry : *this)
            containers_detail::deleteObject(entry.second);
        this->clear();
    }
};
