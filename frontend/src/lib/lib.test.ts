import { afterEach, describe, expect, it, vi } from 'vitest'
import { makeDebounced } from './debounce'
import { createLruCache } from './lruCache'
import { displayName, isPathInside, isWindowsPath, joinFsPath, joinNativePath, lastSegment, parentPath, resolveRelativePath } from './paths'
import { detectMac } from './platform'
import { svgSizeFromText } from './svgSize'

describe('svgSizeFromText', () => {
  it.each([
    ['<svg width="120" height="80px">', { width: 120, height: 80 }],
    ["<svg viewBox='0 0 300 150'>", { width: 300, height: 150 }],
    ['<svg width="50%" height="10" viewBox="0,0,40,20">', { width: 40, height: 10 }],
    ['<svg width="100%" height="100%" viewBox="0 0 30 20">', { width: 30, height: 20 }],
    // Absolute CSS units as a browser sizes them: 1pt = 4/3 px, 1pc = 16 px, 1in = 96 px, 1cm = 96/2.54 px.
    ['<svg width="72pt" height="36pt" viewBox="0 0 72 36">', { width: 96, height: 48 }],
    ['<svg width="2.54cm" height="25.4mm" viewBox="0 0 10 10">', { width: 96, height: 96 }],
    ['<svg width="1in" height="3pc">', { width: 96, height: 48 }],
    ['<svg width=" 8PX " height="1e1">', { width: 8, height: 10 }],
    ['<svg width="10em" height="5ex" viewBox="0 0 40 20">', { width: 40, height: 20 }],
    ['<svg width="10em" viewBox="0 0 40">', null],
    ['<svg>', null],
    ['<svg width="0" height="5">', null],
    ['<svg width="-5pt" height="5pt">', null],
    ['<?xml version="1.0"?><svg x="1"><svg width="9" height="9"></svg></svg>', null],
    ['<p>no picture</p>', null],
  ])('%s measures as %j', (tag, want) => {
    const size = svgSizeFromText(`${tag}</svg>`)
    expect(size && { width: Number(size.width.toFixed(6)), height: Number(size.height.toFixed(6)) }).toEqual(want)
  })
})

describe('makeDebounced', () => {
  afterEach(() => {
    vi.useRealTimers()
  })

  it('runs once with the last arguments after the delay, and cancel drops the pending run', () => {
    vi.useFakeTimers()
    const fn = vi.fn()
    const d = makeDebounced(fn, 500)
    d(1)
    vi.advanceTimersByTime(400)
    d(2)
    vi.advanceTimersByTime(499)
    expect(fn).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(fn).toHaveBeenCalledExactlyOnceWith(2)
    d(3)
    d.cancel()
    vi.advanceTimersByTime(1000)
    expect(fn).toHaveBeenCalledTimes(1)
  })
})

describe('path helpers', () => {
  it.each([
    ['C:\\a', true],
    ['c:', true],
    ['\\\\server\\share', true],
    ['dir\\file', true],
    ['/home/u', false],
    ['/home/u/a\\b', false],
    ['rel/a', false],
    ['', false],
  ])('isWindowsPath(%j) = %j', (p, expected) => {
    expect(isWindowsPath(p)).toBe(expected)
  })

  it.each([
    ['', 'a.md', 'a.md'],
    ['/w', '', '/w'],
    ['/w/', 'a.md', '/w/a.md'],
    ['/w', 'a.md', '/w/a.md'],
    ['C:\\w', 'a.md', 'C:\\w\\a.md'],
    ['C:\\w\\', 'a.md', 'C:\\w\\a.md'],
  ])('joinFsPath(%j, %j) = %j', (base, name, expected) => {
    expect(joinFsPath(base, name)).toBe(expected)
  })

  it.each([
    ['', 'img/a.png', 'img/a.png'],
    ['/d', 'img/a.png', '/d/img/a.png'],
    ['C:\\d', 'img/sub/a.png', 'C:\\d\\img\\sub\\a.png'],
  ])('joinNativePath(%j, %j) = %j', (base, rel, expected) => {
    expect(joinNativePath(base, rel)).toBe(expected)
  })

  it.each([
    ['/n/docs', 'img/a.png', '/n/docs/img/a.png'],
    ['/n/docs', './img/../a.png', '/n/docs/a.png'],
    ['/home/u/docs', '../.config/app/session.json', '/home/u/.config/app/session.json'],
    ['/n', '../../../../etc/x.png', '/etc/x.png'],
    ['/', 'a//b/./c', '/a/b/c'],
    ['C:\\d\\e', '../img/a.png', 'C:\\d\\img\\a.png'],
    ['C:\\d', '../../a.png', 'C:\\a.png'],
  ])('resolveRelativePath(%j, %j) = %j', (base, rel, expected) => {
    expect(resolveRelativePath(base, rel)).toBe(expected)
  })

  it.each([
    ['/w', '/w', true],
    ['/w/', '/w/a/b.md', true],
    ['/w', '/wx/a.md', false],
    ['/w', '/W/a.md', false],
    ['/', '/any/file', true],
    ['/w', '/w\\x', false],
    ['C:\\w', 'C:/w/a.md', true],
    ['C:\\w\\', 'C:\\w', true],
    ['C:\\w', 'c:\\w\\a.md', false],
    ['', '/a', false],
    ['/a', '', false],
  ])('isPathInside(%j, %j) = %j', (root, path, expected) => {
    expect(isPathInside(root, path)).toBe(expected)
  })

  // A backslash is part of a POSIX file name.
  it.each([
    ['/d/a\\b.md', 'a\\b.md', '/d'],
    ['/d/e/a.md', 'a.md', '/d/e'],
    ['/d/', '/d/', '/d'],
    ['a.md', 'a.md', ''],
    ['/home/u/notes\\2024', 'notes\\2024', '/home/u'],
    ['C:\\d\\a.md', 'a.md', 'C:\\d'],
    ['C:\\d/a.md', 'a.md', 'C:\\d'],
    // A root keeps its separator and has no folder above it.
    ['/a.md', 'a.md', '/'],
    ['C:\\a.md', 'a.md', 'C:\\'],
    ['/', '/', ''],
  ])('lastSegment(%j) = %j, parentPath = %j', (path, last, parent) => {
    expect([lastSegment(path), parentPath(path)]).toEqual([last, parent])
  })
})

describe('displayName', () => {
  // The host's bridge form of names that are not valid UTF-8, as the page shows them.
  it.each([
    ['plain.md', 'plain.md'],
    ['bad\uFFFDff.md', 'bad\uFFFD.md'],
    ['\uFFFDe4\uFFFDb8\uFFFDad.md', '中.md'],
    ['esc\uFFFDef\uFFFDbf\uFFFDbdff.md', 'esc\uFFFDff.md'],
    ['typed \uFFFD alone', 'typed \uFFFD alone'],
  ])('%j shows as %j', (bridge, shown) => {
    expect(displayName(bridge)).toBe(shown)
  })
})

describe('detectMac', () => {
  it.each([
    ['MacIntel', '', true],
    ['iPhone', '', true],
    ['iPad', '', true],
    ['', 'Mozilla/5.0 (Macintosh; Intel Mac OS X)', true],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)', false],
    ['Win32', 'Mozilla/5.0 (Windows NT 10.0)', false],
  ])('platform %j, agent %j -> %j', (platform, agent, expected) => {
    expect(detectMac(platform, agent)).toBe(expected)
  })
})

describe('createLruCache', () => {
  it('keeps the most recently used entries up to the limit', () => {
    const cache = createLruCache<number>(2)
    cache.set('a', 1)
    cache.set('b', 2)
    expect(cache.get('a')).toBe(1) // a is now the most recent
    cache.set('c', 3) // evicts b
    expect([cache.get('a'), cache.get('b'), cache.get('c')]).toEqual([1, undefined, 3])
    cache.set('a', 10)
    cache.set('d', 4) // evicts c
    expect([cache.get('a'), cache.get('c'), cache.get('d')]).toEqual([10, undefined, 4])
  })
})
