/*
 * Caches page images and page geometry for one opened PDF, and runs a single worker that renders
 * requested pages off the user-interface thread. Open sizes an instance's caches. Image lookups
 * hold the page lock only to find or store; renders and engine queries run unlocked, and the cache
 * is checked again before a result is stored. A miss with render false becomes a PDFRetrievePage
 * request on the manager's queue, which the worker runs after other work items and then announces
 * through the current callback. The registry and the reference counts share the manager's lock,
 * and the last Release discards, waits for and destroys everything tied to an instance.
 */
#include "engine/PDFInstance.h"

#include "platform/viewer/XpdfViewer.h"
#include "res/Resources.h"
#include "work/RegisteredMessage.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace plyfold {

namespace {

// The engine renders up to 3000 dots per inch.
constexpr int kMaxResolution = 300000;

} // namespace

// ---- PDFInstance ------------------------------------------------------------------------------

PDFInstance::PDFInstance(PDFInstanceManager* manager)
    : m_manager(manager != nullptr ? manager : &PDFInstanceManager::Global()) {
    // With quiet set, AskPassword leaves the viewer's redraw setting alone around the password
    // prompt.
    quiet = true;
}

PDFInstance::~PDFInstance() {
    // The engine viewer goes with the PDFViewWrapper part; the cached images here.
    QzLock lock(m_pageLock);
    m_thumbnails.clear();
}

bool PDFInstance::Open(const QString& path, int promptId) {
    if (!CreateViewer()) {
        return false;
    }
    if (!LoadDocument(path, nullptr, nullptr, promptId)) {
        return false;
    }
    const int pages = std::max(0, PageCount());
    {
        QzLock lock(m_pageLock);
        m_pageCount = pages;
        m_thumbnails.clear();
        m_thumbnails.resize(std::size_t(pages));
    }
    {
        QzLock lock(m_aspectLock);
        // 0.0 and -1.0 mark values not yet computed, so a page whose aspect really is 0.0 is
        // queried again on every call.
        m_aspects.assign(std::size_t(pages), 0.0);
        m_longEdges.assign(std::size_t(pages), -1.0);
    }
    return true;
}

std::vector<PDFInstance::Thumbnail>* PDFInstance::PageSlotLocked(int page) {
    if (page < 1 || page > m_pageCount) {
        return nullptr;
    }
    return &m_thumbnails[std::size_t(page) - 1];
}

double PDFInstance::LongEdge(int page) {
    {
        QzLock lock(m_aspectLock);
        if (page < 1 || std::size_t(page) > m_longEdges.size()) {
            return 0.0;
        }
        const double cached = m_longEdges[std::size_t(page) - 1];
        if (cached >= 0.0) {
            return cached;
        }
    }
    // The engine query runs without the lock; two threads may both compute the edge, and both
    // store the same value.
    const double edge = VisibleLongEdge(page);
    QzLock lock(m_aspectLock);
    m_longEdges[std::size_t(page) - 1] = edge;
    return edge;
}

int PDFInstance::ThumbnailResolution(int page, qreal ratio, int boxEdge) {
    // In hundredths of a dot per inch: with a ratio key of 100, 14.4 x 100 gives 1440, that is
    // 14.4 dpi.
    const int least = static_cast<int>(std::lround(kThumbnailDpi * DeviceRatioKey(ratio)));
    const double edge = boxEdge > 0 ? LongEdge(page) : 0.0;
    // A zero edge, from a page outside the document or one without a crop box size, takes the
    // least resolution.
    if (!(edge > 0.0)) {
        return least;
    }
    // The page's longer edge drawn as long as the box's: 72 x box / edge dots per inch.
    const double needed = std::ceil(7200.0 * boxEdge / edge);
    return static_cast<int>(std::clamp(needed, double(least), double(kMaxResolution)));
}

QImage PDFInstance::GetPage(int page, bool render, qreal ratio, int boxEdge) {
    return GetPageAt(page, render, ThumbnailResolution(page, ratio, boxEdge), ratio);
}

QImage PDFInstance::GetPageAt(int page, bool render, int resolution, qreal ratio) {
    const int ratioKey = DeviceRatioKey(ratio);
    {
        QzLock lock(m_pageLock);
        std::vector<Thumbnail>* kept = PageSlotLocked(page);
        if (kept == nullptr) {
            return QImage();
        }
        const auto found = std::find_if(kept->begin(), kept->end(), [resolution](const auto& t) {
            return t.resolution == resolution;
        });
        if (found != kept->end()) {
            // Used last: it moves to the front, so the least used one goes first.
            std::rotate(kept->begin(), found, found + 1);
            return kept->front().image;
        }
    }
    if (!render) {
        m_manager->RequestPage(this, page, resolution, ratioKey);
        return QImage();
    }
    QImage rendered = RenderPage(page, resolution / 100.0);
    if (rendered.isNull()) {
        return QImage();
    }
    rendered.setDevicePixelRatio(ratioKey / 100.0);
    QzLock lock(m_pageLock);
    // The page passed the range check above, and the page count is set only by Open.
    std::vector<Thumbnail>& kept = *PageSlotLocked(page);
    const auto found = std::find_if(kept.begin(), kept.end(), [resolution](const auto& t) {
        return t.resolution == resolution;
    });
    // Another thread stored this resolution while this one rendered; its image is kept and this
    // render is dropped.
    if (found != kept.end()) {
        return found->image;
    }
    // With four images kept, the least recently used one, at the back, makes room.
    if (kept.size() >= kKeptResolutions) {
        kept.pop_back();
    }
    kept.insert(kept.begin(), Thumbnail{resolution, std::move(rendered)});
    return kept.front().image;
}

double PDFInstance::GetPageAspect(int page) {
    {
        QzLock lock(m_aspectLock);
        if (page < 1 || std::size_t(page) > m_aspects.size()) {
            return 0.0;
        }
        const double cached = m_aspects[std::size_t(page) - 1];
        if (cached != 0.0) {
            return cached;
        }
    }
    const int rotation = pdfGetPageRotation(viewer, page);
    double aspect = MediaAspect(page);
    if (aspect != 0.0 && (rotation == 90 || rotation == 270)) {
        aspect = 1.0 / aspect;
    }
    QzLock lock(m_aspectLock);
    m_aspects[std::size_t(page) - 1] = aspect;
    return aspect;
}

// ---- PDFRetrievePage --------------------------------------------------------------------------

void PDFRetrievePage::Run() {
    // GetPageAt returns a cached image without rendering; the page is announced either way.
    instance->GetPageAt(page, true, resolution, ratioKey / 100.0);
    instance->manager()->AnnouncePage(instance, page);
}

// ---- PDFInstanceManager -----------------------------------------------------------------------

PDFInstanceManager::PDFInstanceManager() : WorkThread(false) {}

PDFInstanceManager::~PDFInstanceManager() {
    // PopNext is overridden: stop the worker while this part of the object still exists.
    Stop(500);
    std::deque<PDFRetrievePage*> left;
    {
        QzLock lock(this);
        left.swap(m_requests);
    }
    for (PDFRetrievePage* request : left) {
        delete request;
    }
}

PDFInstanceManager& PDFInstanceManager::Global() {
    // Function-local statics: the service is built and started once, on the first call, and C++
    // makes that initialisation thread-safe.
    static PDFInstanceManager service;
    static const bool started = service.Start();
    (void)started;
    return service;
}

PDFInstance* PDFInstanceManager::Lookup(const QString& path) {
    const QString key = PathKey(path);
    QzLock lock(this);
    const auto found = m_registry.find(key);
    if (found == m_registry.end()) {
        return nullptr;
    }
    // The reference is added under the lock, so Release cannot destroy the instance between the
    // find and the increment.
    ++found->second->m_refCount;
    return found->second;
}

void PDFInstanceManager::Register(const QString& path, PDFInstance* instance) {
    if (instance == nullptr) {
        return;
    }
    const QString key = PathKey(path);
    QzLock lock(this);
    m_registry[key] = instance;
    ++instance->m_refCount;
}

void PDFInstanceManager::Release(PDFInstance* instance) {
    if (instance == nullptr) {
        return;
    }
    // Taken by hand rather than with QzLock, since the loop below gives the lock up and takes it
    // again around each wait.
    Lock(kInfinite);
    if (--instance->m_refCount > 0) {
        Unlock();
        return;
    }
    for (;;) {
        // Discarding again after each wait also drops requests that were queued while the lock was
        // free.
        DiscardRequestsLocked(instance);
        auto* running = dynamic_cast<PDFRetrievePage*>(CurrentItem());
        if (running == nullptr || running->instance != instance) {
            break;
        }
        // A render of this instance is under way: it cannot be broken off, so wait until it has
        // ended (CancelCurrent releases the lock while it waits and returns as the render ends).
        CancelCurrent(true);
        Lock(kInfinite);
        if (instance->m_refCount > 0) {
            // Looked up again meanwhile: it stays.
            Unlock();
            return;
        }
    }
    // The entry is found by value, since the path it was registered under is not kept.
    for (auto entry = m_registry.begin(); entry != m_registry.end(); ++entry) {
        if (entry->second == instance) {
            m_registry.erase(entry);
            break;
        }
    }
    Unlock();
    // Nothing can reach the instance any more (no entry, no request, no render): destroy it
    // without holding the manager's lock, so the worker is not held up meanwhile.
    delete instance;
}

void PDFInstanceManager::RequestPage(PDFInstance* instance, int page, int resolution,
                                     int ratioKey) {
    if (instance == nullptr) {
        return;
    }
    if (resolution <= 0) {
        // ratioKey is in hundredths, so the product is already in hundredths of a dot per inch:
        // 1440 for a key of 100.
        resolution = static_cast<int>(std::lround(kThumbnailDpi * ratioKey));
    }
    bool wasEmpty = false;
    {
        QzLock lock(this);
        // A request of the same instance, page and resolution that is already waiting makes this
        // call a no-op, so repeated paints queue one render.
        for (const PDFRetrievePage* queued : m_requests) {
            if (queued->instance == instance && queued->page == page &&
                queued->resolution == resolution) {
                return;
            }
        }
        wasEmpty = m_requests.empty();
        m_requests.push_back(new PDFRetrievePage(instance, page, resolution, ratioKey));
    }
    // The worker only idles with an empty queue: the first request wakes it, and it takes the
    // ones queued after it in turn, so painting a whole document costs one wake-up, not one per
    // page.
    if (wasEmpty) {
        WakeWorker();
    }
}

void PDFInstanceManager::SetCallback(PDFPageCallback* callback) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callback = callback;
}

void PDFInstanceManager::SetTarget(QObject* target) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_posting.target = target;
    // The callback points at the member m_posting, so its target and the switch to it change
    // together under the mutex.
    m_callback = target != nullptr ? &m_posting : nullptr;
}

void PDFInstanceManager::AnnouncePage(PDFInstance* instance, int page) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_callback != nullptr) {
        m_callback->OnPageRetrieved(instance, page);
    }
}

void PDFInstanceManager::PostingCallback::OnPageRetrieved(PDFInstance* instance, int page) {
    PostRegisteredMessage(target, QString::fromLatin1(MessageName::PageRetrieved),
                          reinterpret_cast<quintptr>(instance), quintptr(page));
}

int PDFInstanceManager::RefCount(PDFInstance* instance) {
    QzLock lock(this);
    return instance != nullptr ? instance->m_refCount : 0;
}

std::size_t PDFInstanceManager::QueuedRequests() {
    QzLock lock(this);
    return m_requests.size();
}

WorkItem* PDFInstanceManager::PopNext() {
    if (WorkItem* other = WorkThread::PopNext()) {
        return other;
    }
    if (m_requests.empty()) {
        return nullptr;
    }
    PDFRetrievePage* next = m_requests.front();
    m_requests.pop_front();
    return next;
}

void PDFInstanceManager::DiscardRequestsLocked(PDFInstance* instance) {
    // stable_partition moves the instance's requests to the end while the others keep their queue
    // order; the moved ones are deleted, then erased.
    auto kept = std::stable_partition(
        m_requests.begin(), m_requests.end(),
        [instance](const PDFRetrievePage* request) { return request->instance != instance; });
    for (auto it = kept; it != m_requests.end(); ++it) {
        delete *it;
    }
    m_requests.erase(kept, m_requests.end());
}

} // namespace plyfold
