import { describe, expect, it } from 'vitest'
import { compareVersions, normalizeVersion } from './compareVersions'

describe('compareVersions', () => {
  it.each([
    ['0.7.10', '0.7.9', 1],
    ['v0.7.10', '0.7.9', 1],
    ['0.7.9', '0.7.10', -1],
    ['0.7.7', '0.7.7', 0],
    ['V0.7.7 ', '0.7.7', 0],
    ['0.8.0-beta', '0.8.0', 0],
    ['0.8.rc1', '0.8.0', 0],
    ['1.2', '1.2.0', 0],
    ['1.2', '1.2.1', -1],
    ['', '0', 0],
    ['', '0.0.1', -1],
    ['10.0.0', '9.99.99', 1],
  ])('%j against %j is %i', (a, b, sign) => {
    expect(compareVersions(a, b)).toBe(sign)
  })

  it('drops only one leading v', () => {
    expect(normalizeVersion(' v0.8.0 ')).toBe('0.8.0')
    expect(normalizeVersion('vv1')).toBe('v1')
  })
})
