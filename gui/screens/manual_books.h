// The manuals on NAND: pages and where each page's picture lies. The manual
// screen reads them; the simulated board's page generator writes them.
#pragma once

struct ManualBook {
    int pages;
    const char *path; // printf pattern of a page's picture, page from 1
};

constexpr ManualBook kManualBooks[6] = {
    {48, "/mnt/nand/Zantu_Manual_Osprey/ZT_Osprey_KOR/%02d.png"},
    {45, "/mnt/nand/Zantu_Manual_Osprey/ZT_Osprey_ENG/%02d.png"},
    {53, "/mnt/nand/Zantu_Manual_Heron_Egret/ZT_Heron_KOR/%02d.png"},
    {50, "/mnt/nand/Zantu_Manual_Heron_Egret/ZT_Heron_ENG/%02d.png"},
    {53, "/mnt/nand/Zantu_Manual_Heron_Egret/ZT_Egret_KOR/%02d.png"},
    {50, "/mnt/nand/Zantu_Manual_Heron_Egret/ZT_Egret_ENG/%02d.png"},
};

// Where format-free models look when the model's manual is missing.
constexpr const char *kManualFallbackKor = "/mnt/nand/Manual/KOR/%02d.png";
constexpr const char *kManualFallbackEng = "/mnt/nand/Manual/ENG/%02d.png";
