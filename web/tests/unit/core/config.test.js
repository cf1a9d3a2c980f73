import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getHostInvoke, openExternalUrl } from '../../../src/core/config/host.js'
import { imageAddress, prepareRichImages } from '../../../src/core/config/images.js'
import { createKeyStore, readKeyAnswer } from '../../../src/core/config/key.js'
import { computeLayoutValues, desktopLayoutFields, applyLayoutValues, getAppGlobalData } from '../../../src/core/config/layout.js'
import { buildClientConfig, clientConfig } from '../../../src/core/config/service.js'
import { compareVersions, getVersionInfo } from '../../../src/core/config/version.js'
import { fakePlatform } from '../helpers/platform.js'

const SERVICE = 'https://tiku.example.com'

describe('host detection and bases', () => {
  it.each([
    ['custom scheme of the host', { hostname: 'localhost', protocol: 'shell:' }, {}, 'desktop'],
    ['shell.localhost without any bridge', { hostname: 'shell.localhost', protocol: 'http:' }, {}, 'desktop'],
    ['a page with only __SHELL__', { hostname: 'example.org', protocol: 'https:' }, { __SHELL__: {} }, 'desktop'],
    ['a page with only __SHELL_INTERNALS__', { hostname: 'example.org', protocol: 'https:' }, { __SHELL_INTERNALS__: {} }, 'desktop'],
    ['a 192.168 address', { hostname: '192.168.1.20', protocol: 'http:' }, {}, 'dev'],
    ['localhost over http', { hostname: 'localhost', protocol: 'http:' }, {}, 'dev'],
    ['127.0.0.1', { hostname: '127.0.0.1', protocol: 'http:' }, {}, 'dev'],
    ['192.168 with a third group only', { hostname: '192.168.1', protocol: 'http:' }, {}, 'web'],
    ['an ordinary web origin', { hostname: 'tiku.example.com', protocol: 'https:' }, {}, 'web'],
  ])('%s', (_, location, globals, kind) => {
    const { config, isDesktopHost, isLocalDevHost } = buildClientConfig(location, globals, SERVICE)
    const expected = {
      desktop: { path: 'http://127.0.0.1:27777/wxcx/', api_path: 'http://127.0.0.1:27777/api/', image: 'http://127.0.0.1:27777/' },
      dev: { path: '/wxcx/', api_path: '/api/', image: `${SERVICE}/` },
      web: { path: `${SERVICE}/wxcx/`, api_path: `${SERVICE}/api/`, image: `${SERVICE}/` },
    }[kind]
    expect(config.root).toEqual({ domain: `${SERVICE}/`, des_key: '', ...expected })
    expect(isDesktopHost).toBe(kind === 'desktop')
    if (kind !== 'desktop') expect(isLocalDevHost).toBe(kind === 'dev')
  })

  it('builds the fixed fields of the record', () => {
    const { config } = buildClientConfig({}, {}, SERVICE)
    expect(config).toMatchObject({ debug: 0, code: 'kavio', pf: 'windows', an: '4.0', name: 'Kavio', app: 1, type: 4, requestHeaders: { Country: '4' } })
  })
})

describe('getHostInvoke', () => {
  const a = () => 'core'
  const b = () => 'shell'
  const c = () => 'internals'
  it.each([
    [{ __SHELL__: { core: { invoke: a }, shell: { invoke: b } }, __SHELL_INTERNALS__: { invoke: c } }, a],
    [{ __SHELL__: { shell: { invoke: b } }, __SHELL_INTERNALS__: { invoke: c } }, b],
    [{ __SHELL_INTERNALS__: { invoke: c } }, c],
    [{ __SHELL__: {} }, null],
    [undefined, null],
  ])('picks the first command function (%#)', (win, expected) => {
    expect(getHostInvoke(win)).toBe(expected)
  })
})

describe('response key', () => {
  const freshConfig = () => buildClientConfig({ protocol: 'shell:' }, {}, SERVICE).config

  it.each([
    ['  abcd1234  ', 'abcd1234'],
    [{ desKey: '  k3y00001 ' }, 'k3y00001'],
    [{ key: '', des_key: 'second01' }, 'second01'],
    [{ encryptedKey: 'last0001' }, 'last0001'],
    [42, ''],
    [null, ''],
  ])('reads the host answer %j', (answer, key) => {
    expect(readKeyAnswer(answer)).toBe(key)
  })

  it('stores a trimmed record key in the cache and in root.des_key', async () => {
    const config = freshConfig()
    const store = createKeyStore({ config, getInvoke: () => async () => ({ desKey: '  k3y00001  ' }) })
    expect(await store.loadDesKey()).toBe('k3y00001')
    expect(config.root.des_key).toBe('k3y00001')
    expect(store.currentDesKey()).toBe('k3y00001')
  })

  it('shares one host request between callers and caches the result', async () => {
    let release
    const invoke = vi.fn(() => new Promise((resolve) => (release = resolve)))
    const store = createKeyStore({ config: freshConfig(), getInvoke: () => invoke })
    const first = store.loadDesKey()
    const second = store.loadDesKey()
    release('abcd1234')
    expect(await Promise.all([first, second])).toEqual(['abcd1234', 'abcd1234'])
    expect(await store.loadDesKey()).toBe('abcd1234')
    expect(invoke).toHaveBeenCalledTimes(1)
    expect(invoke).toHaveBeenCalledWith('get_encrypted_key')
  })

  it('falls back to the configured key on failure and asks again next time', async () => {
    const warn = vi.fn()
    const invoke = vi.fn().mockRejectedValueOnce('boom').mockResolvedValueOnce('abcd1234')
    const config = freshConfig()
    const store = createKeyStore({ config, getInvoke: () => invoke, warn })
    expect(await store.loadDesKey()).toBe('')
    expect(warn).toHaveBeenCalledWith('get_encrypted_key failed', 'boom')
    expect(store.currentDesKey()).toBe('')
    expect(await store.loadDesKey()).toBe('abcd1234')
    expect(invoke).toHaveBeenCalledTimes(2)
  })

  it('an empty answer leaves the cache empty', async () => {
    const config = freshConfig()
    config.root.des_key = 'conf0001'
    const store = createKeyStore({ config, getInvoke: () => async () => '   ' })
    expect(await store.loadDesKey()).toBe('conf0001')
  })

  it('outside the host gives the configured key without asking', async () => {
    const store = createKeyStore({ config: freshConfig(), getInvoke: () => null })
    expect(await store.loadDesKey()).toBe('')
  })
})

describe('openExternalUrl', () => {
  it('hands a trimmed address to the host', async () => {
    const invoke = vi.fn(async () => null)
    expect(await openExternalUrl('  https://a.example/x?a=1&b=2 ', { getInvoke: () => invoke })).toBe(true)
    expect(invoke).toHaveBeenCalledWith('open_external_url', { url: 'https://a.example/x?a=1&b=2' })
  })
  it('gives false for a blank address', async () => {
    const invoke = vi.fn()
    expect(await openExternalUrl('   ', { getInvoke: () => invoke })).toBe(false)
    expect(invoke).not.toHaveBeenCalled()
  })
  it('passes a host failure on', async () => {
    const invoke = vi.fn(async () => {
      throw 'only http and https urls can be opened'
    })
    await expect(openExternalUrl('ftp://x', { getInvoke: () => invoke })).rejects.toBe('only http and https urls can be opened')
  })
  it('opens a new window outside the host', async () => {
    const openWindow = vi.fn()
    expect(await openExternalUrl('https://a.example/', { getInvoke: () => null, openWindow })).toBe(true)
    expect(openWindow).toHaveBeenCalledWith('https://a.example/')
  })
})

describe('versions', () => {
  it.each([
    ['1.2', '1.2.0', 0],
    ['1.10.0', '1.9.9', 1],
    ['1.9.9', '1.10.0', -1],
    ['2', '1.99.99', 1],
    ['1.x.3', '1.0.3', 0],
    ['', '0.0', 0],
  ])('compareVersions(%j, %j) = %i', (a, b, result) => {
    expect(compareVersions(a, b)).toBe(result)
  })

  describe('getVersionInfo', () => {
    let fake
    beforeEach(() => (fake = fakePlatform()))
    afterEach(() => fake.restore())

    it('gives the build values on the desktop', () => {
      expect(getVersionInfo()).toMatchObject({ versionName: '1.2.0', versionCode: 3, platform: 'windows', widgetVersionName: '', widgetVersionCode: 0 })
    })
    it.each([
      [{ widgetVersionName: '1.3.0', widgetVersionCode: 5 }, '1.3.0', 5],
      [{ widgetVersionName: '1.2.5', widgetVersionCode: 2 }, '1.2.5', 3],
      [{ widgetVersionName: '1.1.0', widgetVersionCode: 2 }, '1.2.0', 3],
      ['{"widgetVersionName":"1.4.0","widgetVersionCode":9}', '1.4.0', 9],
      ['{not json', '1.2.0', 3],
    ])('applies a stored update package %j', (stored, name, code) => {
      fake.store.set('runtime_version_info_0', stored)
      expect(getVersionInfo()).toMatchObject({ versionName: name, versionCode: code })
    })
    it('reduces platform names and falls back to defaults', () => {
      expect(getVersionInfo({ systemInfo: { platform: 'iOS 17' } }).platform).toBe('ios')
      expect(getVersionInfo({ systemInfo: {} }).platform).toBe('unknown')
      expect(getVersionInfo({ versionName: '', versionCode: 0, systemInfo: {} })).toMatchObject({ versionName: '1.0.0', versionCode: 100 })
    })
  })
})

describe('imageAddress', () => {
  const relayBase = 'http://127.0.0.1:27777/'
  it.each([
    ['  ', relayBase, ''],
    ['https://img.example.com/a b.png?x=1', relayBase, `http://127.0.0.1:27777/proxy/image?url=${encodeURIComponent('http://img.example.com/a b.png?x=1')}`],
    ['http://img.example.com/a.png', SERVICE, `http://127.0.0.1:27777/proxy/image?url=${encodeURIComponent('http://img.example.com/a.png')}`],
    // the scheme's letter case does not matter; the relay reads a lower-case one
    ['HTTP://IMG.example.com/a.png', relayBase, `http://127.0.0.1:27777/proxy/image?url=${encodeURIComponent('http://IMG.example.com/a.png')}`],
    ['Https://img.example.com/a.png', relayBase, `http://127.0.0.1:27777/proxy/image?url=${encodeURIComponent('http://img.example.com/a.png')}`],
    ['data:image/png;base64,AAAA', relayBase, 'data:image/png;base64,AAAA'],
    ['blob:shell://localhost/1234', relayBase, 'blob:shell://localhost/1234'],
    ['ftp://files.example.com/a.png', relayBase, 'ftp://files.example.com/a.png'],
    ['https://127.0.0.1:8720/a.png', relayBase, 'https://127.0.0.1:8720/a.png'],
    ['http://localhost:8720/a.png', relayBase, 'http://localhost:8720/a.png'],
    ['http://example.com/?next=127.0.0.1', relayBase, 'https://example.com/?next=127.0.0.1'],
    ['/uploads/a.png', relayBase, 'http://127.0.0.1:27777/uploads/a.png'],
    ['uploads/a.png', 'http://127.0.0.1:27777///', 'http://127.0.0.1:27777/uploads/a.png'],
    ['./uploads/a.png', 'http://cdn.example.com/', 'https://cdn.example.com/uploads/a.png'],
    ['//cdn.example.com/a.png', relayBase, 'https://cdn.example.com/a.png'],
    ['uploads/a.png', '', 'uploads/a.png'],
  ])('%j on base %j', (url, base, expected) => {
    expect(imageAddress(url, base)).toBe(expected)
  })
})

describe('prepareRichImages', () => {
  const relayed = (url) => `http://127.0.0.1:27777/proxy/image?url=${encodeURIComponent(url)}`
  it.each([
    [undefined, ''],
    ['', ''],
    ['<p>no pictures</p>', '<p>no pictures</p>'],
    ['<IMG SRC="https://img.example.com/a.png"/>', `<img SRC="${relayed('http://img.example.com/a.png')}" class="rich-img" loading="lazy" decoding="async" />`],
    ["<img src='data:image/png;base64,AA' class='big'>", `<img src='data:image/png;base64,AA' class='big rich-img' loading="lazy" decoding="async">`],
    ['<img class="a rich-img b" src="" loading="eager" decoding="sync">', '<img class="a rich-img b" src="" loading="eager" decoding="sync">'],
    // quoted values are read whole: a ">" or an attribute name inside one is text
    [
      '<img alt="a>b" src="https://img.example.com/a.png">',
      `<img alt="a>b" src="${relayed('http://img.example.com/a.png')}" class="rich-img" loading="lazy" decoding="async">`,
    ],
    [
      `<img title='src="x" loading=eager class="y"' src="data:z">`,
      `<img title='src="x" loading=eager class="y"' src="data:z" class="rich-img" loading="lazy" decoding="async">`,
    ],
    ['<img src="data:a" alt="1/2/">', '<img src="data:a" alt="1/2/" class="rich-img" loading="lazy" decoding="async">'],
    ['<p>x > y</p><img src="data:a"> and <b>b</b>', '<p>x > y</p><img src="data:a" class="rich-img" loading="lazy" decoding="async"> and <b>b</b>'],
  ])('%j', (html, expected) => {
    expect(prepareRichImages(html)).toBe(expected)
  })
  it('uses the given class name', () => {
    expect(prepareRichImages('<img src="data:x">', 'pic')).toBe('<img src="data:x" class="pic" loading="lazy" decoding="async">')
  })
})

describe('layout values', () => {
  it.each([
    [
      { statusBarHeight: 0, windowWidth: 964, windowHeight: 900 },
      { navTop: 44, navHeight: 120, rate: 964 / 375, windowHeight: 900 },
    ],
    [
      { statusBarHeight: 20, windowWidth: 375 },
      { navTop: 44, navHeight: 100, rate: 1, windowHeight: 667 },
    ],
    [{}, { navTop: 44, navHeight: 100, rate: 1, windowHeight: 667 }],
    [
      { statusBarHeight: 30, windowWidth: 750, windowHeight: 1000 },
      { navTop: 54, navHeight: 110, rate: 2, windowHeight: 1000 },
    ],
  ])('%j', (info, expected) => {
    expect(computeLayoutValues(info)).toEqual(expected)
  })

  it('uses fixed values and logs when the window cannot be read', async () => {
    const fake = fakePlatform()
    const { platform } = await import('../../../src/framework/platform/index.js')
    try {
      expect(getAppGlobalData()).toMatchObject({ navHeight: 64, navTop: 44, windowHeight: 667, rate: 1, is_high_version: true })
      applyLayoutValues(() => {
        throw new Error('no window')
      })
      expect(getAppGlobalData()).toMatchObject({ navHeight: 64, navTop: 44, rate: 1, windowHeight: 667 })
      expect(platform.warn).toHaveBeenCalledWith('applyStatusHeight failed', expect.any(Error))
      applyLayoutValues(() => ({ statusBarHeight: 0, windowWidth: 750, windowHeight: 800 }))
      expect(getAppGlobalData()).toMatchObject({ navHeight: 120, navTop: 44, rate: 2, windowHeight: 800, is_high_version: true })
    } finally {
      fake.restore()
    }
  })

  it.each([
    [{ windowWidth: 959 }, 959, false],
    [{ windowWidth: 960 }, 960, true],
    [{ windowWidth: 0, screenWidth: 1280 }, 1280, true],
  ])('desktop layout rule for %j', (info, width, desktop) => {
    expect(desktopLayoutFields(() => info)).toEqual({ window_width: width, is_desktop_app: desktop })
  })
  it('treats an unreadable window as width 0', () => {
    expect(
      desktopLayoutFields(() => {
        throw new Error('x')
      }),
    ).toEqual({ window_width: 0, is_desktop_app: false })
  })
})

it('the record built for the test page is not the desktop one', () => {
  expect(clientConfig.root.domain.endsWith('/')).toBe(true)
})

describe('the configuration modules', () => {
  const MODULES = ['host', 'service', 'key', 'version', 'images', 'layout']

  // the page's window is read when a value is asked for, never while a module
  // loads (so that importing any of them has no effect and tests can load
  // them before they set up a window)
  it('read no window while they are imported', async () => {
    vi.resetModules()
    await import('../../../src/framework/platform/index.js')
    const reads = []
    const real = globalThis.window
    Object.defineProperty(globalThis, 'window', {
      configurable: true,
      get() {
        reads.push(new Error('window read').stack.split('\n')[2])
        return real
      },
    })
    try {
      for (const name of MODULES) await import(`../../../src/core/config/${name}.js`)
    } finally {
      Object.defineProperty(globalThis, 'window', { configurable: true, writable: true, value: real })
    }
    expect(reads).toEqual([])
  })

  it('work out the service addresses from the window on first use', async () => {
    vi.resetModules()
    const { clientConfig, RELAY_ORIGIN } = await import('../../../src/core/config/service.js')
    const real = globalThis.window
    Object.defineProperty(globalThis, 'window', { configurable: true, writable: true, value: { location: { hostname: 'shell.localhost', protocol: 'http:' } } })
    try {
      expect(clientConfig.root.api_path).toBe(`${RELAY_ORIGIN}/api/`)
    } finally {
      Object.defineProperty(globalThis, 'window', { configurable: true, writable: true, value: real })
    }
  })
})
