// A doubly linked list of file entries: head, tail and count. Payloads are
// copied in and out; every operation that changes a list takes the mutex it
// is given. The payload type needs a NUL-terminated `name` and a `size`
// (recorderd keeps 32-byte names and 64-bit sizes; platescan its own payload).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

// Nodes come from calloc and go back through free, so no constructor or destructor of P runs. The
// payload must therefore be plain data that can be assigned over zero bytes and dropped.
template <class P> struct ZvNode {
    ZvNode *prev;
    ZvNode *next;
    P data;
};

// An empty list has both ends null and a count of 0. Position checks rely on count alone, so it
// must change together with the links.
template <class P> struct ZvList {
    ZvNode<P> *head;
    ZvNode<P> *tail;
    int count;
};

namespace zv_list_detail {
// Holds a list's mutex (when one is given) for a scope.
class Hold {
public:
    // A null mutex means no locking at all, and the caller must then keep other threads away.
    explicit Hold(pthread_mutex_t *m) : m_(m)
    {
        if (m_)
            pthread_mutex_lock(m_);
    }
    ~Hold()
    {
        if (m_)
            pthread_mutex_unlock(m_);
    }
    // A copy would unlock the same mutex a second time, so copying is forbidden.
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

private:
    pthread_mutex_t *m_;
};

// Each conditional picks the link to rewrite: the neighbour's, or the list's own end where there
// is no neighbour. Removing the sole node thus sets head and tail to null. The node itself is not
// freed.
template <class P> void unlink_node(ZvList<P> *list, ZvNode<P> *n)
{
    (n->prev ? n->prev->next : list->head) = n->next;
    (n->next ? n->next->prev : list->tail) = n->prev;
    list->count--;
}
// The payload is copied before the node is freed; a null out discards it. A null node, from an
// empty list or a bad index, gives 0 and leaves out untouched.
template <class P> int take_node(ZvList<P> *list, ZvNode<P> *n, P *out)
{
    if (!n)
        return 0;
    zv_list_detail::unlink_node(list, n);
    if (out)
        *out = n->data;
    freeZvNode(n);
    return 1;
}

template <class P> int copy_out(ZvNode<P> *n, P *out)
{
    if (!n)
        return 0;
    if (out)
        *out = n->data;
    return 1;
}

} // namespace zv_list_detail

template <class P> ZvList<P> *initList(void) { return static_cast<ZvList<P> *>(calloc(1, sizeof(ZvList<P>))); }

template <class P> void freeZvNode(ZvNode<P> *node) { free(node); }

// Takes no mutex, so no other thread may still be using the list. The list pointer is invalid
// afterwards.
template <class P> void freeList(ZvList<P> *list)
{
    if (!list) {
        printf("ERROR!!!\n");
        return;
    }
    for (ZvNode<P> *n = list->head; n;) {
        // The successor has to be read before the node holding it is freed.
        ZvNode<P> *next = n->next;
        freeZvNode(n);
        n = next;
    }
    free(list);
}

template <class P> void listLog(ZvList<P> *) {}

template <class P> void DrvFileList(ZvList<P> *list)
{
    if (!list) {
        printf("listLog() ERROR!!!\n");
        return;
    }
    printf("==== listLog===\n");
    for (ZvNode<P> *n = list->head; n; n = n->next)
        printf("[%s][%ld]\n", n->data.name, (long)n->data.size);
}

namespace zv_list_detail {
// Allocation and the payload copy happen before the mutex is taken, which keeps the locked part
// down to relinking. Returns 0 for a null list or failed allocation, with the list unchanged.
template <class P> int push_end(ZvList<P> *list, P data, pthread_mutex_t *mutex, bool front)
{
    ZvNode<P> *n = static_cast<ZvNode<P> *>(calloc(1, sizeof(ZvNode<P>)));
    if (!list || !n) {
        free(n);
        return 0;
    }
    n->data = data;
    Hold hold(mutex);
    // The zeroed node already has a null outward link, so only the inward one is set. On an empty
    // list the conditional below sets the opposite end too, leaving head and tail on the same
    // node.
    if (front) {
        n->next = list->head;
        (list->head ? list->head->prev : list->tail) = n;
        list->head = n;
    } else {
        n->prev = list->tail;
        (list->tail ? list->tail->next : list->head) = n;
        list->tail = n;
    }
    list->count++;
    return 1;
}
} // namespace zv_list_detail

template <class P> int push_front(ZvList<P> *list, P data, pthread_mutex_t *mutex)
{
    return zv_list_detail::push_end(list, data, mutex, true);
}

template <class P> int push_back(ZvList<P> *list, P data, pthread_mutex_t *mutex)
{
    return zv_list_detail::push_end(list, data, mutex, false);
}

// Walks from the head and takes no mutex, so callers that share the list must already hold it. The
// null for a bad index is what take_node and copy_out turn into a return of 0.
template <class P> ZvNode<P> *getZvNodeByPos(ZvList<P> *list, int index)
{
    if (!list || index < 0 || index >= list->count)
        return nullptr;
    ZvNode<P> *n = list->head;
    while (index-- > 0)
        n = n->next;
    return n;
}

// The new entry ends up at the given index. With three entries, 0 goes to the front, 3 is
// appended, 1 and 2 go in between, and 4 is refused.
template <class P> int insert(ZvList<P> *list, int index, P data, pthread_mutex_t *mutex)
{
    if (!list || index < 0 || index > list->count)
        return 0;
    // Both end cases are handed over before the mutex is taken here, since the push functions lock
    // it themselves and a default mutex must not be locked twice by one thread.
    if (index == list->count)
        return push_back(list, data, mutex);
    if (index == 0)
        return push_front(list, data, mutex);
    ZvNode<P> *n = static_cast<ZvNode<P> *>(calloc(1, sizeof(ZvNode<P>)));
    if (!n)
        return 0;
    n->data = data;
    zv_list_detail::Hold hold(mutex);
    ZvNode<P> *at = getZvNodeByPos(list, index);
    n->prev = at->prev;
    n->next = at;
    // The predecessor exists because index 0 was handled above. It must be reached through
    // at->prev before the next line overwrites that link.
    at->prev->next = n;
    at->prev = n;
    list->count++;
    return 1;
}

template <class P> int pop_front(ZvList<P> *list, P *out, pthread_mutex_t *mutex)
{
    if (!list)
        return 0;
    zv_list_detail::Hold hold(mutex);
    return zv_list_detail::take_node(list, list->head, out);
}

template <class P> int pop_back(ZvList<P> *list, P *out, pthread_mutex_t *mutex)
{
    if (!list)
        return 0;
    zv_list_detail::Hold hold(mutex);
    return zv_list_detail::take_node(list, list->tail, out);
}

template <class P> int get_front(ZvList<P> *list, P *out, pthread_mutex_t *mutex)
{
    if (!list)
        return 0;
    zv_list_detail::Hold hold(mutex);
    return zv_list_detail::copy_out(list->head, out);
}

template <class P> int get_back(ZvList<P> *list, P *out, pthread_mutex_t *mutex)
{
    if (!list)
        return 0;
    zv_list_detail::Hold hold(mutex);
    return zv_list_detail::copy_out(list->tail, out);
}

// Needs no null test of its own, as getZvNodeByPos answers null for a null list.
template <class P> int get_item(ZvList<P> *list, int index, P *out, pthread_mutex_t *mutex)
{
    zv_list_detail::Hold hold(mutex);
    return zv_list_detail::copy_out(getZvNodeByPos(list, index), out);
}

// Overwrites the payload in the last node; links and count stay as they are, and an empty list is
// refused with 0.
template <class P> int set_backitem(ZvList<P> *list, P data, pthread_mutex_t *mutex)
{
    if (!list)
        return 0;
    zv_list_detail::Hold hold(mutex);
    if (!list->tail)
        return 0;
    list->tail->data = data;
    return 1;
}

template <class P> int remove_item(ZvList<P> *list, int index, P *out, pthread_mutex_t *mutex)
{
    if (!list)
        return 0;
    zv_list_detail::Hold hold(mutex);
    return zv_list_detail::take_node(list, getZvNodeByPos(list, index), out);
}

// One bubble pass by name, ascending; returns the number of swaps.
template <class P> int listSort(ZvList<P> *list, pthread_mutex_t *mutex)
{
    if (!list)
        return 0;
    zv_list_detail::Hold hold(mutex);
    int swaps = 0;
    // Payloads are exchanged, not nodes, so the links stay intact. From c, a, b the pass makes a,
    // c, b and then a, b, c, returning 2. Equal names are not swapped, which keeps their order and
    // lets the repeated passes end.
    for (ZvNode<P> *n = list->head; n && n->next; n = n->next) {
        if (strcmp(n->data.name, n->next->data.name) > 0) {
            P t = n->data;
            n->data = n->next->data;
            n->next->data = t;
            ++swaps;
        }
    }
    return swaps;
}

// Sorts by name, ascending: passes until one swaps nothing.
template <class P> void listSorting(ZvList<P> *list, pthread_mutex_t *mutex)
{
    // The mutex is taken anew for each pass, so other threads can get at a partly sorted list in
    // between. An already sorted list costs one pass.
    while (listSort(list, mutex) > 0) {
    }
}
