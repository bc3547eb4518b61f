/*
 * Each handle is one heap-allocated pthread mutex, and both families of calls run on the same two
 * helpers, one that allocates and initialises it and one that destroys and frees it. A handle is
 * dead after its destroy call, so no thread may still use it or wait on it by then.
 */
#include "sem_util.h"

#include <cstdio>
#include <cstdlib>

static SemHandl_t make_mutex(const pthread_mutexattr_t *attr)
{
    SemHandl_t sem = static_cast<SemHandl_t>(malloc(sizeof(pthread_mutex_t)));
    if (!sem) {
        fprintf(stderr, "Error: Not enough memory!!\n");
        return nullptr;
    }
    if (pthread_mutex_init(sem, attr) != 0) {
        fprintf(stderr, "Error: Sem_Creat init faill!!\n");
        free(sem);
        return nullptr;
    }
    return sem;
}

SemHandl_t MakeSem(void) { return make_mutex(nullptr); }

int SemWait(SemHandl_t sem)
{
    if (!sem) {
        fprintf(stderr, "Error: SemWait: Invalid Semaphore handler\n");
        return -1;
    }
    // Pthread calls return their error number, so a failed lock gives a positive value and a null
    // handle gives -1.
    return pthread_mutex_lock(sem);
}

int SemTryWait(SemHandl_t sem) { return sem ? pthread_mutex_trylock(sem) : -1; }

int SemRelease(SemHandl_t sem)
{
    if (!sem) {
        fprintf(stderr, "Error: SemRelease: Invalid Semaphore handler\n");
        return -1;
    }
    return pthread_mutex_unlock(sem);
}

// Takes and releases the mutex once so a current holder finishes first.
static int destroy_mutex(SemHandl_t sem, const char *fail_text)
{
    // The caller must not hold the mutex itself: with default attributes this lock would wait for
    // its own release.
    pthread_mutex_lock(sem);
    pthread_mutex_unlock(sem);
    if (pthread_mutex_destroy(sem) != 0)
        fprintf(stderr, "%s", fail_text);
    free(sem);
    return 0;
}

int DestroySem(SemHandl_t sem)
{
    if (!sem) {
        fprintf(stderr, "Error: DestroySem: Invalid Semaphore handler\n");
        return -1;
    }
    return destroy_mutex(sem, "Error: Sem_kill faill!!\n");
}

SemHandl_t MakeMutexSem(const pthread_mutexattr_t *attr) { return make_mutex(attr); }

int MutexSemWait(SemHandl_t sem) { return sem ? pthread_mutex_lock(sem) : -1; }

int MutexSemRelease(SemHandl_t sem) { return sem ? pthread_mutex_unlock(sem) : -1; }

int DestroyMutexSem(SemHandl_t sem) { return sem ? destroy_mutex(sem, "Error: kill faill!!\n") : -1; }
