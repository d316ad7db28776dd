import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useSettingsStore } from '@/stores/settings'
import { lookupForError, setLanguage, useI18n } from '@/i18n'

vi.mock('@/native', () => ({ getSettings: vi.fn(), setSettings: vi.fn().mockResolvedValue(null) }))

describe('lookups bound to the settings store', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    setActivePinia(createPinia())
  })

  it('follow the language at every lookup', () => {
    const { t } = useI18n()
    expect(t('dialog.confirm')).toBe('确定')
    useSettingsStore().update({ language: 'en-US' })
    expect(t('dialog.confirm')).toBe('OK')
    useSettingsStore().update({ language: 'fr-FR' })
    expect(t('dialog.confirm')).toBe('确定')
  })

  it('tag the page with the language shown', () => {
    setLanguage('en-US')
    expect(document.documentElement.lang).toBe('en-US')
    setLanguage('zh-CN')
    expect(document.documentElement.lang).toBe('zh-CN')
  })

  it('lookupForError answers the text, or null when it would be the key', () => {
    useSettingsStore().update({ language: 'en-US' })
    expect(lookupForError('dialog.error.notFound')).toBe('Path not found')
    expect(lookupForError('dialog.error.nope')).toBeNull()
  })

  it('answer without a store: the catalogue keeps the language itself', () => {
    useSettingsStore().update({ language: 'en-US' })
    setActivePinia(undefined)
    expect(lookupForError('dialog.error.notFound')).toBe('Path not found')
    setLanguage('zh-CN')
    expect(useI18n().t('dialog.confirm')).toBe('确定')
  })
})
