// Combination enumeration used by the plate detector and reader: every
// k-element subset of n positions in lexicographic order.
#pragma once

#include <algorithm>
#include <vector>

// CIdxComb: positions 0..n-1, k at a time, starting with {0, 1, ..., k-1}.
class CIdxComb {
public:
    CIdxComb(int n, int k) { SetSizes(n, k); }

    void SetSizes(int n, int k)
    {
        m_n = n;
        m_k = (k >= 0 && k <= n) ? k : -1;
        m_idx.clear();
        for (int i = 0; i < m_k; ++i) m_idx.push_back(i);
    }

    // True while the current subset is valid; the first call keeps the
    // initial subset, later calls step to the next one.
    bool GetNextComb(std::vector<int> &out)
    {
        if (m_k < 0 || m_done) return false;
        if (m_started && !Advance()) {
            m_done = true;
            return false;
        }
        m_started = true;
        out = m_idx;
        return true;
    }

private:
    bool Advance()
    {
        int i = m_k - 1;
        while (i >= 0 && m_idx[i] == m_n - m_k + i) --i;
        if (i < 0) return false;
        ++m_idx[i];
        for (int j = i + 1; j < m_k; ++j) m_idx[j] = m_idx[j - 1] + 1;
        return true;
    }

    int m_n = 0;
    int m_k = -1;
    bool m_started = false;
    bool m_done = false;
    std::vector<int> m_idx;
};

// next_combination over a sorted range: [first, k) is the current selection
// of [first, last); steps to the next selection in lexicographic order and
// returns false after the last one (leaving the range sorted again).
template <class It>
bool next_combination(It first, It k, It last)
{
    if (first == last || first == k || last == k) return false;
    It i1 = first;
    ++i1;
    if (i1 == last) return false;
    i1 = k;
    It i2 = last;
    --i2;
    while (i1 != first) {
        --i1;
        if (*i1 < *i2) {
            It j = k;
            while (!(*i1 < *j)) ++j;
            std::iter_swap(i1, j);
            ++i1;
            ++j;
            i2 = k;
            std::rotate(i1, j, last);
            while (j != last) {
                ++j;
                ++i2;
            }
            std::rotate(k, i2, last);
            return true;
        }
    }
    std::rotate(first, k, last);
    return false;
}
