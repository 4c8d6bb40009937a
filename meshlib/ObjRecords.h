#pragma once
// The OBJ reader's material definitions and object records, kept in singly linked lists
// by the mesh. Names and list nodes come from kyv_malloc; release_obj_lists frees a list.

struct obj_material
{
    char* name = nullptr;
    float ka[3] = {0, 0, 0};
    float kd[3] = {0, 0, 0};
    float ks[3] = {0, 0, 0};
    float ns = 0;
    float d = 1;
    float illum = 10;
    char* map_ka = nullptr;
    char* map_kd = nullptr;
    obj_material* next = nullptr;
};

struct obj_object
{
    char* name = nullptr;
    int first_triangle = 0;
    int end_triangle = 0;
    int has_normal_indices = 0;
    int has_texture_indices = 0;
    obj_object* next = nullptr;
};
