import { defineConfig, loadEnv } from 'vite'
import vue from '@vitejs/plugin-vue'
import { cpSync, existsSync } from 'node:fs'
import { fileURLToPath } from 'node:url'

const staticDir = fileURLToPath(new URL('./static', import.meta.url))

// Pages address icons and images by fixed paths under /static/, so the folder
// is copied as it is instead of going through Vite's hashed asset pipeline.
function copyStaticFolder() {
  let outDir = 'dist'
  return {
    name: 'kavio-copy-static',
    apply: 'build',
    configResolved(config) {
      outDir = config.build.outDir
    },
    closeBundle() {
      if (existsSync(staticDir)) cpSync(staticDir, `${outDir}/static`, { recursive: true })
    },
  }
}

// The service the client talks to outside the desktop host (a build
// setting); the development server forwards the API paths to it so that a
// page served from localhost calls its own origin.
const DEFAULT_SERVICE_ORIGIN = 'http://127.0.0.1:8720'

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, process.cwd(), 'VITE_')
  const service = (env.VITE_KAVIO_SERVICE_ORIGIN || process.env.VITE_KAVIO_SERVICE_ORIGIN || DEFAULT_SERVICE_ORIGIN).replace(/\/+$/, '')
  return {
    base: '/',
    publicDir: false,
    plugins: [vue(), copyStaticFolder()],
    server: {
      fs: { allow: ['.'] },
      proxy: {
        '/wxcx/': { target: service, changeOrigin: true },
        '/api/': { target: service, changeOrigin: true },
      },
    },
    build: {
      outDir: 'dist',
      emptyOutDir: true,
      assetsDir: 'assets',
    },
    test: {
      environment: 'happy-dom',
      include: ['src/**/*.test.js', 'tests/unit/**/*.test.js'],
    },
  }
})
