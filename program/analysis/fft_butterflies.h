// The FFT's butterflies and their vector helpers, for fft.cpp only: kept apart
// so the stage loops and the plan read on their own.
#pragma once

#include "analysis/fft.h"

#include <cstring>

// The butterflies and their helpers must melt into the stage loops, with the
// loops over a group unrolled, or the group goes through memory.
#if defined(__GNUC__) || defined(__clang__)
#define FFT_INLINE inline __attribute__((always_inline))
#else
#define FFT_INLINE inline
#endif
#if defined(__clang__)
#define FFT_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define FFT_UNROLL _Pragma("GCC unroll 16")
#else
#define FFT_UNROLL
#endif
// On x86 the stages also come compiled for AVX2, four positions a vector,
// chosen at run time. AVX2 alone (no FMA) keeps every operation as it is.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define FFT_WIDE 1
#define FFT_WIDE_TARGET __attribute__((target("avx2")))
#else
#define FFT_WIDE 0
#endif

namespace pelquor {

namespace {

constexpr double two_pi = 6.283185307179586476925286766559;

// Butterfly constants, each its rule rounded to single precision (u = 2 pi / 5).
constexpr float c3_1 = -1.5f;                             // cos(2 pi / 3) - 1
constexpr float c3_2 = 0.86602540378443865f;              // sin(2 pi / 3)
constexpr float c5_1 = -1.25f;                            // (cos u + cos 2u) / 2 - 1
constexpr float c5_2 = 0.55901699437494742f;              // (cos u - cos 2u) / 2
constexpr float c5_3 = -0.95105651629515357f;             // -sin u
constexpr float c5_4 = -1.53884176858762670f;             // -(sin u + sin 2u)
constexpr float c5_5 = 0.36327126400268044f;              // sin u - sin 2u
constexpr float c8_q = 0.70710678118654752f;              // 1 / sqrt 2
constexpr int half_max_prime = (cMaxPrimeFactor + 1) / 2; // 511

// The butterflies run on one complex value (Tcomplex) or on two or four side
// by side (Cv, Cw: re0 im0 re1 im1 ..), so that neighbouring positions of a
// stage go through one vector instruction each, with exactly the operations
// of the scalar code in every lane.
typedef float v4f __attribute__((vector_size(16)));
typedef float v8f __attribute__((vector_size(32)));
struct Cv {
    static constexpr int lanes = 2;
    v4f v;
};
struct Cw {
    static constexpr int lanes = 4;
    v8f v;
};

FFT_INLINE Tcomplex add(const Tcomplex& a, const Tcomplex& b) {
    return {a.re + b.re, a.im + b.im};
}
FFT_INLINE Tcomplex sub(const Tcomplex& a, const Tcomplex& b) {
    return {a.re - b.re, a.im - b.im};
}
FFT_INLINE Tcomplex mul(const Tcomplex& a, const Tcomplex& b) {
    return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}
FFT_INLINE Tcomplex scale(const Tcomplex& a, float x) {
    return {x * a.re, x * a.im};
}
// times -i and times +i
FFT_INLINE Tcomplex rot_mi(const Tcomplex& a) {
    return {a.im, -a.re};
}
FFT_INLINE Tcomplex rot_pi(const Tcomplex& a) {
    return {-a.im, a.re};
}

template <class V> FFT_INLINE V add(const V& a, const V& b) {
    return {a.v + b.v};
}
template <class V> FFT_INLINE V sub(const V& a, const V& b) {
    return {a.v - b.v};
}
template <class V> FFT_INLINE V scale(const V& a, float x) {
    return {a.v * x};
}

// Lane shuffles within each complex: swap re and im, or repeat one of them.
// They take and give the wrapping struct: a bare 32-byte vector would pass
// differently with and without AVX.
template <class V> FFT_INLINE V swap_pairs(const V& a) {
    if constexpr (V::lanes == 2)
        return {__builtin_shufflevector(a.v, a.v, 1, 0, 3, 2)};
    else
        return {__builtin_shufflevector(a.v, a.v, 1, 0, 3, 2, 5, 4, 7, 6)};
}
template <class V> FFT_INLINE V dup_re(const V& a) {
    if constexpr (V::lanes == 2)
        return {__builtin_shufflevector(a.v, a.v, 0, 0, 2, 2)};
    else
        return {__builtin_shufflevector(a.v, a.v, 0, 0, 2, 2, 4, 4, 6, 6)};
}
template <class V> FFT_INLINE V dup_im(const V& a) {
    if constexpr (V::lanes == 2)
        return {__builtin_shufflevector(a.v, a.v, 1, 1, 3, 3)};
    else
        return {__builtin_shufflevector(a.v, a.v, 1, 1, 3, 3, 5, 5, 7, 7)};
}
template <class V> FFT_INLINE V sign_pairs(float re, float im) {
    if constexpr (V::lanes == 2)
        return {v4f{re, im, re, im}};
    else
        return {v8f{re, im, re, im, re, im, re, im}};
}
// Sign flips of the real (Odd = false) or imaginary parts by their sign bit:
// the same bits as a product with -1.
typedef int v4i __attribute__((vector_size(16)));
typedef int v8i __attribute__((vector_size(32)));
template <class V, bool Odd> FFT_INLINE V flip(const V& a) {
    constexpr int m = static_cast<int>(0x80000000u);
    constexpr int e = Odd ? 0 : m;
    constexpr int o = Odd ? m : 0;
    if constexpr (V::lanes == 2)
        return {reinterpret_cast<v4f>(reinterpret_cast<v4i>(a.v) ^ v4i{e, o, e, o})};
    else
        return {reinterpret_cast<v8f>(reinterpret_cast<v8i>(a.v) ^ v8i{e, o, e, o, e, o, e, o})};
}
template <class V> FFT_INLINE V rot_mi(const V& a) {
    return flip<V, true>(swap_pairs(a));
}
template <class V> FFT_INLINE V rot_pi(const V& a) {
    return flip<V, false>(swap_pairs(a));
}
// a times twiddles held as tr = (re0, re0, re1, re1 ..), ti = (-im0, im0, -im1, im1 ..).
template <class V, class T> FFT_INLINE V mul_split(const V& a, const T& tr, const T& ti) {
    return {a.v * tr + swap_pairs(a).v * ti};
}
template <class V> FFT_INLINE V load(const Tcomplex* p) {
    V c;
    std::memcpy(&c.v, p, sizeof c.v);
    return c;
}
template <class V> FFT_INLINE void store(Tcomplex* p, const V& c) {
    std::memcpy(p, &c.v, sizeof c.v);
}
// The first complex of a, the others of b.
template <class V> FFT_INLINE V first_of(const V& a, const V& b) {
    if constexpr (V::lanes == 2)
        return {__builtin_shufflevector(a.v, b.v, 0, 1, 6, 7)};
    else
        return {__builtin_shufflevector(a.v, b.v, 0, 1, 10, 11, 12, 13, 14, 15)};
}

template <class C> FFT_INLINE void radix2(C* z) {
    const C t = z[0];
    z[0] = add(t, z[1]);
    z[1] = sub(t, z[1]);
}

template <class C> FFT_INLINE void radix3(C* z) {
    const C t1 = add(z[1], z[2]);
    z[0] = add(z[0], t1);
    const C m1 = scale(t1, c3_1);
    const C m2 = scale(rot_mi(sub(z[1], z[2])), c3_2);
    const C s1 = add(z[0], m1);
    z[1] = add(s1, m2);
    z[2] = sub(s1, m2);
}

template <class C> FFT_INLINE void radix4(C* z) {
    const C t1 = add(z[0], z[2]);
    const C t2 = add(z[1], z[3]);
    const C m2 = sub(z[0], z[2]);
    const C m3 = rot_mi(sub(z[1], z[3]));
    z[0] = add(t1, t2);
    z[2] = sub(t1, t2);
    z[1] = add(m2, m3);
    z[3] = sub(m2, m3);
}

template <class C> FFT_INLINE void radix5(C* z) {
    const C t1 = add(z[1], z[4]);
    const C t2 = add(z[2], z[3]);
    const C t3 = sub(z[1], z[4]);
    const C t4 = sub(z[3], z[2]);
    const C t5 = add(t1, t2);
    z[0] = add(z[0], t5);
    const C m1 = scale(t5, c5_1);
    const C m2 = scale(sub(t1, t2), c5_2);
    const C m3 = scale(rot_pi(add(t3, t4)), c5_3);
    const C m4 = scale(rot_pi(t4), c5_4);
    const C m5 = scale(rot_pi(t3), c5_5);
    const C s3 = sub(m3, m4);
    const C s5 = add(m3, m5);
    const C s1 = add(z[0], m1);
    const C s2 = add(s1, m2);
    const C s4 = sub(s1, m2);
    z[1] = add(s2, s3);
    z[2] = add(s4, s5);
    z[3] = sub(s4, s5);
    z[4] = sub(s2, s3);
}

template <class C> FFT_INLINE void radix8(C* z) {
    C a[4] = {z[0], z[2], z[4], z[6]};
    C b[4] = {z[1], z[3], z[5], z[7]};
    radix4(a);
    radix4(b);
    b[1] = scale(add(b[1], rot_mi(b[1])), c8_q);
    b[2] = rot_mi(b[2]);
    b[3] = scale(sub(rot_mi(b[3]), b[3]), c8_q);
    FFT_UNROLL
    for (int j = 0; j < 4; ++j) {
        z[j] = add(a[j], b[j]);
        z[j + 4] = sub(a[j], b[j]);
    }
}

// Prime-factor mapping of 2 x 5: no twiddles between the two halves.
template <class C> FFT_INLINE void radix10(C* z) {
    C a[5] = {z[0], z[2], z[4], z[6], z[8]};
    C b[5] = {z[5], z[7], z[9], z[1], z[3]};
    radix5(a);
    radix5(b);
    z[0] = add(a[0], b[0]);
    z[5] = sub(a[0], b[0]);
    z[6] = add(a[1], b[1]);
    z[1] = sub(a[1], b[1]);
    z[2] = add(a[2], b[2]);
    z[7] = sub(a[2], b[2]);
    z[8] = add(a[3], b[3]);
    z[3] = sub(a[3], b[3]);
    z[4] = add(a[4], b[4]);
    z[9] = sub(a[4], b[4]);
}

template <int R, class C> FFT_INLINE void fixed_butterfly(C* z) {
    if constexpr (R == 2)
        radix2(z);
    else if constexpr (R == 3)
        radix3(z);
    else if constexpr (R == 4)
        radix4(z);
    else if constexpr (R == 5)
        radix5(z);
    else if constexpr (R == 8)
        radix8(z);
    else
        radix10(z);
}

} // namespace

} // namespace pelquor
