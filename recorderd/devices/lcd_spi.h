// The LCD panel's SPI link (/dev/spidev1.0, one 16-bit word per transfer at
// 6 MHz) in its three protocols, and the panels' register sequences.
#pragma once
#include <cstdint>

// 16-bit address protocol (NT35510).
void LCDSPI_Cmd16(unsigned addr);
void LCDSPI_Data16(unsigned byte);
// 9-bit protocol (ILI9488, the 320x480 panel).
void LCDSPI_Cmd9(unsigned cmd);
void LCDSPI_Data9(unsigned byte);
// Start-byte protocol (LG4573B).
void LCDSPI_WriteIndex(unsigned reg);
void LCDSPI_WriteData(unsigned byte);
unsigned LCDSPI_ReadDAT(unsigned reg);

void LCDInit_NT35510(void);
void LCDInit_NT35510_B(void);
void LCDInit_320x480(void);
void LCDInit_ILI9488(void);
void LCDSPI_LG4573B_Control(void);
// Sequences the system keeps but does not run.
void LCDInit_ILI9488_B(void);
void LCDInit_NT35510_Full(void);
void LCDInit_NT35510_Addr(void);
void nt35510_Sleep(void);
void nt35510_WakeUp(void);
void LCDSPI_Cmd16_Fwd(unsigned addr);
