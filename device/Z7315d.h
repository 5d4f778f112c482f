/* The device library's exported functions: the whole contract between the panel and any library
   that drives the device. Plain C, so that a library built by any compiler can stand in. */
#ifndef DEVICE_Z7315D_H
#define DEVICE_Z7315D_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define Z7315D_CALL __stdcall
#else
#define Z7315D_CALL
#endif

#if defined(_WIN32)
#define Z7315D_EXPORT __declspec(dllexport)
#else
#define Z7315D_EXPORT __attribute__((visibility("default")))
#endif

/* Truth results are bytes: zero is false and any other value is true. */
typedef uint8_t Z7315dTruth;

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the device for output. */
void Z7315D_CALL StartDevice(void);
/* Ends output; harmless without StartDevice and when repeated. */
void Z7315D_CALL StopDevice(void);
/* How many channels the device outputs, 1..512. */
void Z7315D_CALL SetChannelCount(int32_t count);
/* Sets one channel, numbered from 1, to a level 0..255. */
void Z7315D_CALL SetData(int32_t channel, int32_t level);
/* Sets every channel to one level 0..255. */
void Z7315D_CALL SetAllData(int32_t level);
/* True when the device server can be reached. */
Z7315dTruth Z7315D_CALL Connected(void);
/* Asks the server to put the device into its boot block; true when the command went out. */
Z7315dTruth Z7315D_CALL EnterBootBlock(void);
/* The number of channels the hardware supports. */
int32_t Z7315D_CALL GetMaxChanel(void);
/* True when an infrared packet has arrived; its eight bytes are then written, byte 1 first. */
Z7315dTruth Z7315D_CALL GetIrCode(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4, uint8_t* b5,
                                  uint8_t* b6, uint8_t* b7, uint8_t* b8);

#ifdef __cplusplus
}
#endif

#endif /* DEVICE_Z7315D_H */
