// The page's one update state, shared by every control that shows it (toolbar button, settings
// row, welcome footer): the release check, the installer download with its progress, and the
// hand-off to the installer.
import { defineStore } from 'pinia'
import { computed, getCurrentInstance, onMounted, ref } from 'vue'
import { applyUpdate as applyUpdateCommand, checkUpdate, downloadUpdate, hostSentence, type UpdateProgress } from '@/native'
import { getVersion, listen, type Unlisten } from '@/shell'
import { useToastsStore } from '@/stores/toasts'
import { RELEASES_URL } from '@/lib/appLinks'
import { compareVersions, normalizeVersion } from './compareVersions'

export type UpdateCheckState = 'idle' | 'checking' | 'available' | 'uptodate' | 'error'
export type UpdateDownloadState = 'idle' | 'downloading' | 'downloaded' | 'error'

interface CheckResult {
  latestVersion: string
  releaseUrl: string
  downloadUrl: string | null
}


export const useUpdateStore = defineStore('update', () => {
  const state = ref<UpdateCheckState>('idle')
  const currentVersion = ref('')
  const latestVersion = ref('')
  const releaseUrl = ref('')
  const downloadUrl = ref<string | null>(null)
  const downloadState = ref<UpdateDownloadState>('idle')
  const progress = ref<UpdateProgress | null>(null)
  const downloadedPath = ref('')
  const downloadError = ref('')
  // The last failed check's sentence, for whoever reports it.
  const checkError = ref('')

  // Where "open the release page" goes: the release's own page, else the project's.
  const releasePageUrl = computed(() => releaseUrl.value || RELEASES_URL)

  // A check's result stays for the page's life; only a forced check asks the host again.
  let cached: CheckResult | null = null
  let running: Promise<void> | null = null
  let unlistenProgress: Unlisten | null = null

  function subscribeProgress(): void {
    if (unlistenProgress) return
    unlistenProgress = listen<UpdateProgress>('update-progress', (payload) => {
      // A late event of a finished download must not bring the ring back.
      if (downloadState.value === 'downloading') progress.value = payload
    })
  }

  function applyResult(result: CheckResult): void {
    latestVersion.value = result.latestVersion
    releaseUrl.value = result.releaseUrl
    downloadUrl.value = result.downloadUrl
    state.value = compareVersions(result.latestVersion, currentVersion.value) > 0 ? 'available' : 'uptodate'
  }

  async function runCheck(): Promise<void> {
    const fromCache = cached
    if (!fromCache) state.value = 'checking'
    try {
      currentVersion.value = await getVersion()
      if (fromCache) {
        applyResult(fromCache)
        return
      }
      const info = await checkUpdate()
      cached = {
        latestVersion: normalizeVersion(info.latest),
        releaseUrl: info.url || RELEASES_URL,
        downloadUrl: info.downloadUrl,
      }
      applyResult(cached)
      checkError.value = ''
    } catch (e) {
      checkError.value = hostSentence(e)
      state.value = 'error'
    }
  }

  // A running check is shared by every caller; `force` drops the cached result first.
  function check(force = false): Promise<void> {
    subscribeProgress()
    if (force) cached = null
    if (running) return running
    running = runCheck().finally(() => {
      running = null
    })
    return running
  }

  async function startDownload(): Promise<void> {
    subscribeProgress()
    const url = downloadUrl.value
    if (!url || downloadState.value === 'downloading') return
    downloadState.value = 'downloading'
    progress.value = { downloaded: 0, total: 0 }
    downloadError.value = ''
    try {
      downloadedPath.value = await downloadUpdate(url)
      downloadState.value = 'downloaded'
    } catch (e) {
      downloadState.value = 'error'
      downloadError.value = hostSentence(e)
    } finally {
      progress.value = null
    }
  }

  // On success the host ends the process and never answers. A refusal (an install that cannot
  // take the package, a file that does not match its published digest) is shown as the host says it.
  async function applyUpdate(): Promise<void> {
    if (!downloadedPath.value) return
    try {
      await applyUpdateCommand(downloadedPath.value)
    } catch (e) {
      downloadState.value = 'error'
      downloadError.value = hostSentence(e)
      useToastsStore().showToast(downloadError.value, 'error')
    }
  }

  return {
    state,
    currentVersion,
    latestVersion,
    releaseUrl,
    downloadUrl,
    downloadState,
    progress,
    downloadedPath,
    downloadError,
    checkError,
    releasePageUrl,
    check,
    startDownload,
    applyUpdate,
  }
})

export type Updater = ReturnType<typeof useUpdateStore>

// The update state for a component: mounting it starts an unforced check, which the first
// user's request answers for every later one.
export function useUpdater(): Updater {
  const updater = useUpdateStore()
  if (getCurrentInstance()) onMounted(() => void updater.check())
  return updater
}
