// Heap mutexes used as semaphores (process-private). A null handle is invalid.
#pragma once
#include <pthread.h>

typedef pthread_mutex_t *SemHandl_t;

SemHandl_t MakeSem(void);
int SemWait(SemHandl_t sem);
int SemRelease(SemHandl_t sem);
// 0 when taken, non-zero when another holder has it (or the handle is null).
int SemTryWait(SemHandl_t sem);
int DestroySem(SemHandl_t sem);

// Second family: task locks and the storage manager's list locks.
SemHandl_t MakeMutexSem(const pthread_mutexattr_t *attr);
int MutexSemWait(SemHandl_t sem);
int MutexSemRelease(SemHandl_t sem);
int DestroyMutexSem(SemHandl_t sem);
