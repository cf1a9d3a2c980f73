import { fileURLToPath } from 'node:url'
import { join } from 'node:path'

export const repoRoot = fileURLToPath(new URL('../../../', import.meta.url))
export const buildDir = process.env.KAVIO_BUILD ?? join(repoRoot, 'build')
export const automationBuildDir = process.env.KAVIO_AUTOMATION_BUILD ?? join(repoRoot, 'build-automation')
