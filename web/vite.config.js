import { defineConfig } from 'vite'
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

export default defineConfig({
  base: '/',
  publicDir: false,
  plugins: [vue(), copyStaticFolder()],
  server: {
    fs: { allow: ['.'] },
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
})
