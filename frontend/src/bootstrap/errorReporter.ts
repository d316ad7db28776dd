// Errors of the page go to the host's error log: errors caught by Vue, uncaught script errors
// and unhandled promise rejections. Repeats within a minute are dropped, and the user sees
// one toast the first time.
import type { App } from 'vue'
import type { Pinia } from 'pinia'
import { useI18n } from '@/i18n'
import { withoutDocumentDump } from '@/lib/errorMessage'
import { logRendererError } from '@/native'
import { useToastsStore } from '@/stores/toasts'

const REPEAT_WINDOW_MS = 60_000
const MAX_KEYS = 200
const CANCELLATION_NAMES = new Set(['AbortError', 'CanceledError', 'CancelledError'])

function isCancellation(value: unknown): boolean {
  if (typeof value !== 'object' || value === null) return false
  const { name, code } = value as { name?: unknown; code?: unknown }
  return (typeof name === 'string' && CANCELLATION_NAMES.has(name)) || code === 'CANCELLED'
}

export function errorText(value: unknown): string {
  if (value instanceof Error) return value.message || value.name
  if (typeof value === 'string') return value
  try {
    const json = JSON.stringify(value)
    if (json !== undefined) return json
  } catch {
    // Cyclic or otherwise not JSON: the plain conversion below.
  }
  return String(value)
}

function stackOf(value: unknown): string | null {
  return value instanceof Error && typeof value.stack === 'string' ? value.stack : null
}

// Notices of the web view itself, cross-origin errors with nothing in them, and the rich-text
// editor's queued work finding its editor gone (each document gets an editor of its own, and
// the last one's timers may still run once).
function isNoise(message: string): boolean {
  return (
    /^resizeobserver loop/i.test(message) ||
    /^script error\.?$/i.test(message) ||
    /^(unhandled rejection: )?(error: )?can not get editor instance$/i.test(message)
  )
}

export interface ErrorReporter {
  // Whether a report was sent.
  reportRendererError(level: string, message: string, stack?: string | null, context?: string | null): boolean
  showFirstErrorToast(): void
  uninstall(): void
}

export function installErrorReporter(app: App, pinia: Pinia, target: Window = window): ErrorReporter {
  // Key (level|message) to the time of its last report; Map order is oldest report first.
  const lastSent = new Map<string, number>()
  let toastShown = false

  function reportRendererError(level: string, message: string, stack?: string | null, context?: string | null): boolean {
    if (isNoise(message)) return false
    const key = `${level}|${message}`
    const now = Date.now()
    const last = lastSent.get(key)
    if (last !== undefined && now - last < REPEAT_WINDOW_MS) return false
    lastSent.delete(key)
    if (lastSent.size >= MAX_KEYS) lastSent.delete(lastSent.keys().next().value as string)
    lastSent.set(key, now)
    logRendererError({
      level,
      message: withoutDocumentDump(message),
      stack: stack ? withoutDocumentDump(stack) : null,
      context: context ?? null,
      ts: new Date(now).toISOString(),
    }).catch(() => {})
    return true
  }

  function showFirstErrorToast(): void {
    if (toastShown) return
    toastShown = true
    useToastsStore(pinia).showToast(useI18n().t('workbench.toast.renderError'), 'error')
  }

  app.config.errorHandler = (error, _instance, info) => {
    if (!isCancellation(error) && reportRendererError('error', errorText(error), stackOf(error), `vue:${info}`))
      showFirstErrorToast()
    console.error(error, info)
  }

  const onError = (event: ErrorEvent) => {
    // Failed loads of pictures, scripts and other elements carry the element as their target.
    if (event.target && event.target !== target && event.target instanceof Node) return
    const message = event.message || errorText(event.error)
    if (reportRendererError('error', message, stackOf(event.error) ?? (event.filename || null), 'window.onerror'))
      showFirstErrorToast()
  }
  const onRejection = (event: PromiseRejectionEvent) => {
    if (isCancellation(event.reason)) return
    if (reportRendererError('error', `Unhandled rejection: ${errorText(event.reason)}`, stackOf(event.reason), 'unhandledrejection'))
      showFirstErrorToast()
    console.error(event.reason)
  }
  target.addEventListener('error', onError)
  target.addEventListener('unhandledrejection', onRejection)

  return {
    reportRendererError,
    showFirstErrorToast,
    uninstall() {
      target.removeEventListener('error', onError)
      target.removeEventListener('unhandledrejection', onRejection)
      app.config.errorHandler = undefined
    },
  }
}
