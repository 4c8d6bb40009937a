#pragma once
// The renderer's NURBS patch as the mesh library tessellates it. Plain pointers that the caller
// owns and fills; the record never frees them.
//
// Control points are homogeneous (coordinates multiplied by their weights), nu x nv points of
// three doubles, u running fastest. With `weight_count` 0 the surface is polynomial; a point
// beyond the weights given has weight 1.
//
// Trimming loops live in the unit parameter square. Curves are numbered loop after loop;
// each has its order, its knots (control points + order of them, all curves' knots one after
// the other), its parameter range and its control points as three float arrays (u x w, v x w,
// w), again one curve after the other.
struct nurbs_trim
{
    int* loop_curve_counts = nullptr; // per loop, its number of curves
    int loop_count = 0;               // 0: untrimmed
    int* curve_orders = nullptr;
    float* curve_knots = nullptr;
    float* curve_starts = nullptr; // per curve, its parameter range
    float* curve_ends = nullptr;
    int* curve_point_counts = nullptr;
    float* curve_uw = nullptr;
    float* curve_vw = nullptr;
    float* curve_w = nullptr;
};

struct nurbs_data
{
    int nu = 0;              // control points in u
    int ku = 0;              // order in u (degree ku - 1)
    float* uknots = nullptr; // nu + ku knots
    int uknot_count = 0;
    float ustart = 0, uend = 0; // parameter range in u
    int nv = 0;
    int kv = 0;
    float* vknots = nullptr;
    int vknot_count = 0;
    float vstart = 0, vend = 0;
    double* points = nullptr; // nu x nv homogeneous points, three doubles each
    int reserved = 0;
    float* weights = nullptr;
    int weight_count = 0;
    int usegments = 0;
    int vsegments = 0;
    nurbs_trim trim;
};
