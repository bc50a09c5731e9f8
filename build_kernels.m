function outdir = build_kernels(outdir, kind)
% BUILD_KERNELS  Builds every kernel function at the MATLAB or Octave prompt and adds it to the path.
%
%   build_kernels                builds into the folder build-prompt beside this file
%   build_kernels(OUTDIR)        builds into OUTDIR
%   build_kernels(OUTDIR, 'mex') builds the MEX files alone (in Octave: to run them
%                                instead of the native .oct files)
%   OUTDIR = build_kernels(...)  also returns the folder.
%
%   MATLAB gets the MEX files. Octave gets, for every function, a native .oct
%   file and the MEX file; in one folder Octave runs the .oct file, which
%   gives the same bits and errors at less of the host's cost.
%
%   A file that is newer than every file it is built from (its sources, the
%   headers in their folders, its help file, the library it links,
%   cmake/exact_flags.mk, the linker's export list and this file) is kept;
%   the last line says which were built and which kept.
%
%   The functions and their sources are the ones CMake builds:
%   host/mex/CMakeLists.txt and host/oct/CMakeLists.txt list each layer's
%   sources and each function with add_kernel_mex(NAME FOLDER) or
%   add_kernel_oct(NAME FOLDER); each folder's CMakeLists.txt lists its kernel
%   sources with target_sources(kernels PRIVATE SOURCE...). A function links
%   host/LAYER/NAME_LAYER.cpp, its host layer, and the kernel sources. Its
%   help file FOLDER/NAME.m is copied beside it (a .oct file also carries
%   that help itself), and so are the fitting functions of fits/ (with their
%   private helpers).
%
%   In Octave on Linux, BSD and macOS the kernel sources of frame/ and of
%   every FOLDER are one shared library in OUTDIR, libmexkernels-VERSION-
%   DIGEST, named as CMake names it (cmake/Library.cmake), which every file
%   links and finds beside itself: however many files run, the process holds
%   one pool of worker threads. A library of another name left in OUTDIR is
%   deleted. Elsewhere, and in MATLAB, every file links the kernel sources of
%   FOLDER and of frame/ itself and so holds worker threads of its own: mex
%   builds MEX files, not a library for them to share, and how a MEX file
%   would find one beside it differs on every platform MATLAB runs on.
%
%   Flags: C++17 and the exact-arithmetic flags of cmake/exact_flags.mk (no
%   contraction into fused multiply-adds, no fast-math), the CMake build's,
%   so every result is the same to the bit; only the entry point (mexFunction,
%   or a .oct file's installer G<NAME>) is exported where the toolchain
%   allows it.
%     Octave  mkoctfile (--mex for MEX files), with -std=c++17, EXACT_FLAGS
%             and hidden visibility; on Linux a linker version script exports
%             the entry point alone, on macOS -exported_symbol. The library:
%             mkoctfile's compiler (mkoctfile -p CXX), -Bsymbolic, the
%             export list cmake/library_exports.map and its exports
%             versioned with the soname.
%     MATLAB  mex -R2018a with the C++ compiler chosen by "mex -setup C++":
%             CXXFLAGS += -std=c++17, EXACT_FLAGS and hidden visibility (gcc,
%             clang); COMPFLAGS += /std:c++17 EXACT_FLAGS_MSVC (MSVC).
%             MATLAB's own export list keeps mexFunction the only entry;
%             linked with MATLAB's libut (-lut), which tells of Ctrl-C.

  root = fileparts(mfilename('fullpath'));
  if nargin < 1 || isempty(outdir)
    outdir = fullfile(root, 'build-prompt');
  end
  if nargin < 2
    kind = '';
  end
  if ~any(strcmp(kind, {'', 'mex'}))
    error('build_kernels:badKind', 'build_kernels: KIND must be ''mex'' or left out, not ''%s''', kind);
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  objdir = fullfile(outdir, 'obj');
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if isOctave
    tools = octave_tools(root, fullfile(objdir, 'help'));
  else
    tools = matlab_tools(root);
  end

  % What to build: each function's name, host layer, file, sources, help
  % file and the library it links (''), after the library where there is one.
  layers = {'mex'};
  if isOctave && isempty(kind)
    layers{end + 1} = 'oct';
  end
  frameSources = kernel_sources(root, 'frame');
  plan = struct('name', {}, 'layer', {}, 'file', {}, 'sources', {}, 'help', {}, 'library', {});
  library = '';
  if tools.shared
    folders = regexp(fileread(fullfile(root, 'host', 'mex', 'CMakeLists.txt')), ...
                     'add_kernel_mex\(\s*\w+\s+(\w+)\s*\)', 'tokens');
    folders = unique([folders{:}]);
    sources = frameSources;
    for f = 1:numel(folders)
      sources = [sources, kernel_sources(root, folders{f})];
    end
    name = library_name(root, sources);
    library = tools.library_file(name);
    plan(1) = struct('name', name, 'layer', 'library', 'file', library, 'sources', {sources}, 'help', '', ...
                     'library', '');
  end
  for l = 1:numel(layers)
    layer = layers{l};
    hostText = fileread(fullfile(root, 'host', layer, 'CMakeLists.txt'));
    hostList = regexp(hostText, ['set\(_' layer '_host_sources([^)]*)\)'], 'tokens', 'once');
    hostSources = strcat(['host/' layer '/'], regexp(hostList{1}, '(\w+\.cpp)', 'match'));
    targets = regexp(hostText, ['add_kernel_' layer '\(\s*(\w+)\s+(\w+)\s*\)'], 'tokens');
    extension = tools.extension;
    if strcmp(layer, 'oct')
      extension = 'oct';
    end
    for t = 1:numel(targets)
      [name, folder] = targets{t}{:};
      sources = [{sprintf('host/%s/%s_%s.cpp', layer, name, layer)}, hostSources];
      if isempty(library)
        sources = [sources, frameSources, kernel_sources(root, folder)];
      end
      plan(end + 1) = struct('name', name, 'layer', layer, 'file', [name '.' extension], 'sources', {sources}, ...
                             'help', fullfile(root, folder, [name '.m']), 'library', library);
    end
  end

  % Only the files that are not newer than every file they are built from:
  % their sources, the headers beside those, the help a .oct file carries,
  % the flags, the export list and this file. Every file links the library:
  % one built anew goes into them all, and one linked after a file (in a
  % later second: the files follow it within one) into that file.
  fixed = {fullfile(root, 'cmake', 'exact_flags.mk'), [mfilename('fullpath') '.m']};
  stale = arrayfun(@(p) ~is_newer(fullfile(outdir, p.file), [fixed, built_from(root, p)]), plan);
  if ~isempty(library)
    stale = stale | stale(1) | arrayfun(@(p) ~linked_after(outdir, p.file, library), plan);
  end
  current = {plan(~stale).file};
  plan = plan(stale);

  % The help of each .oct file, every source once, then every function from
  % its objects.
  for m = find(strcmp({plan.layer}, 'oct'))
    tools.help_header(plan(m).name, plan(m).help);
  end
  sources = unique([plan.sources]);
  objects = cell(size(sources));
  for k = 1:numel(sources)
    fprintf('build_kernels: compiling %s\n', sources{k});
    objects{k} = tools.compile(sources{k}, fullfile(objdir, fileparts(sources{k})));
  end
  for m = 1:numel(plan)
    fprintf('build_kernels: linking %s\n', plan(m).file);
    [~, used] = ismember(plan(m).sources, sources);
    if strcmp(plan(m).layer, 'library')
      tools.link_library(objects(used), plan(m).file, outdir);
      remove_other_libraries(outdir, plan(m).file);
      continue;
    end
    tools.unload(plan(m).name);   % a loaded function is not replaced by a new file
    tools.link(objects(used), plan(m), outdir);
    if exist(plan(m).help, 'file')
      copyfile(plan(m).help, outdir);
    end
  end
  if exist(objdir, 'dir')
    remove_tree(objdir);
  end
  copy_fits(root, outdir);
  addpath(outdir);
  built = 'nothing';
  if ~isempty(plan)
    built = strjoin({plan.file}, ', ');
  end
  kept = '';
  if ~isempty(current)
    kept = sprintf('; kept %s (newer than their sources)', strjoin(current, ', '));
  end
  fprintf('build_kernels: built %s%s; %s is on the path\n', built, kept, outdir);
end

% True when FILE exists and was modified after every one of INPUTS.
function newer = is_newer(file, inputs)
  newer = false;
  target = dir(file);
  if numel(target) ~= 1
    return;
  end
  for k = 1:numel(inputs)
    input = dir(inputs{k});
    if input.datenum >= target.datenum
      return;
    end
  end
  newer = true;
end

% What the plan's entry P is built from besides the flags, this file and
% the library.
function files = built_from(root, p)
  files = [{fullfile(root, 'cmake', [p.layer '_exports.map'])}, inputs_of(root, p.sources)];
  if ~isempty(p.help)
    files{end + 1} = p.help;
  end
end

% True when FILE and LIBRARY exist in OUTDIR and FILE was not modified before.
function after = linked_after(outdir, file, library)
  target = dir(fullfile(outdir, file));
  linked = dir(fullfile(outdir, library));
  after = numel(target) == 1 && numel(linked) == 1 && target.datenum >= linked.datenum;
end

% The library's name as cmake/Library.cmake gives it: mexkernels-VERSION-
% DIGEST, DIGEST the first 12 hex digits of the SHA-256 of the lines "PATH
% SHA256" of its sources, the headers beside them and the flags, in path order.
function name = library_name(root, sources)
  version = regexp(fileread(fullfile(root, 'CMakeLists.txt')), 'project\(mexkernels VERSION ([0-9.]+)', ...
                   'tokens', 'once');
  files = [{'cmake/exact_flags.mk'}, sources];
  folders = unique(cellfun(@fileparts, sources, 'UniformOutput', false));
  for k = 1:numel(folders)
    headers = dir(fullfile(root, folders{k}, '*.h'));
    files = [files, strcat([folders{k} '/'], {headers.name})];
  end
  files = unique(files);
  lines = cellfun(@(f) sprintf('%s %s\n', f, hash('sha256', fileread(fullfile(root, f)))), files, ...
                  'UniformOutput', false);
  digest = hash('sha256', [lines{:}]);
  name = sprintf('mexkernels-%s-%s', version{1}, digest(1:12));
end

% Libraries of other names, from other sources, whose files this build replaces.
function remove_other_libraries(outdir, file)
  others = setdiff({dir(fullfile(outdir, 'libmexkernels-*')).name}, {file});
  for k = 1:numel(others)
    delete(fullfile(outdir, others{k}));
  end
end

% The files a function is built from: its sources and the headers beside them.
function files = inputs_of(root, sources)
  files = fullfile(root, sources);
  folders = unique(cellfun(@fileparts, files, 'UniformOutput', false));
  for k = 1:numel(folders)
    headers = dir(fullfile(folders{k}, '*.h'));
    files = [files, fullfile(folders{k}, {headers.name})];
  end
end

function copy_fits(root, outdir)
  for folder = {'', 'private'}
    target = fullfile(outdir, folder{1});
    if ~exist(target, 'dir')
      mkdir(target);
    end
    copyfile(fullfile(root, 'fits', folder{1}, '*.m'), target);
  end
end

function remove_tree(folder)
  if exist('OCTAVE_VERSION', 'builtin')
    asked = confirm_recursive_rmdir(false);   % Octave would ask at the prompt
    restore = onCleanup(@() confirm_recursive_rmdir(asked));
  end
  rmdir(folder, 's');
end

% The sources that target_sources(kernels PRIVATE ...) lists in FOLDER.
function sources = kernel_sources(root, folder)
  text = fileread(fullfile(root, folder, 'CMakeLists.txt'));
  lists = regexp(text, 'target_sources\(\s*kernels\s+PRIVATE([^)]*)\)', 'tokens');
  sources = {};
  for k = 1:numel(lists)
    sources = [sources, strcat([folder '/'], strsplit(strtrim(lists{k}{1})))];
  end
end

% The flag list NAME of cmake/exact_flags.mk, as a cell of words.
function flags = exact_flags(root, name)
  text = fileread(fullfile(root, 'cmake', 'exact_flags.mk'));
  line = regexp(text, ['^' name ' := (.*?)\s*$'], 'tokens', 'once', 'lineanchors');
  flags = strsplit(line{1});
end

function tools = octave_tools(root, helpdir)
  flags = [{'-std=c++17'}, exact_flags(root, 'EXACT_FLAGS'), ...
           {'-fvisibility=hidden', '-fvisibility-inlines-hidden', ['-I' root], ['-I' helpdir]}];
  if ~isempty(regexp(computer(), '^i[3-6]86', 'once'))
    flags = [flags, exact_flags(root, 'EXACT_FLAGS_X86_32')];
  end
  tools.extension = 'mex';
  tools.help_header = @(name, help) write_help_header(helpdir, name, help);
  tools.compile = @(source, dir) octave_compile(root, source, dir, flags);
  tools.unload = @(name) clear('-f', name);
  % A library found beside the files: $ORIGIN, or @loader_path on macOS.
  tools.shared = isunix();
  tools.library_file = @(name) ['lib' name merge(ismac(), '.dylib', '.so')];
  tools.link_library = @(objects, file, outdir) octave_link_library(root, objects, file, outdir);
  tools.link = @(objects, p, outdir) octave_link(root, objects, p, outdir);
end

% NAME_help.h defines NAMEHelp, the help of the .m file as Octave reads it,
% for the .oct file to carry (the header cmake/Oct.cmake writes).
function write_help_header(helpdir, name, help)
  if ~exist(helpdir, 'dir')
    mkdir(helpdir);
  end
  text = get_help_text(help);
  if ~isempty(strfind(text, ')help"'))
    error('build_kernels:help', 'build_kernels: %s: the help text ends the raw string that holds it', help);
  end
  fid = fopen(fullfile(helpdir, [name '_help.h']), 'w');
  fprintf(fid, '// Generated from %s.\n#pragma once\n\nstatic const char %sHelp[] = R"help(%s)help";\n', ...
          help, name, text);
  fclose(fid);
end

function object = octave_compile(root, source, dir, flags)
  if ~exist(dir, 'dir')
    mkdir(dir);
  end
  [~, base] = fileparts(source);
  object = fullfile(dir, [base '.o']);
  mode = {'--mex'};
  if strncmp(source, 'host/oct/', 9)
    mode = {};   % Octave's own interface
  end
  mkoctfile(mode{:}, '-c', flags{:}, fullfile(root, source), '-o', object);
end

function octave_link(root, objects, p, outdir)
  % Only the entry point leaves the file: mexFunction, or the installer G<name>.
  if strcmp(p.layer, 'mex')
    entry = 'mexFunction';
    mode = {'--mex'};
  else
    entry = ['G' p.name];
    mode = {};
  end
  if ismac()
    linkFlags = {['-Wl,-exported_symbol,_' entry], '-Wl,-rpath,@loader_path'};
  elseif isunix()
    % $ORIGIN read from a file: mkoctfile hands its link line to a shell, and
    % its Octave function the arguments to another.
    linkFlags = {['-Wl,--version-script=' fullfile(root, 'cmake', [p.layer '_exports.map'])], ...
                 ['-Wl,@' fullfile(root, 'cmake', 'runpath_origin.rsp')]};
  else
    linkFlags = {};
  end
  if ~isempty(p.library)
    [~, library] = fileparts(p.library);
    linkFlags = [{['-L' outdir], ['-l' library(4:end)]}, linkFlags];
  end
  mkoctfile(mode{:}, '-o', fullfile(outdir, [p.name '.' p.layer]), objects{:}, linkFlags{:});
end

% The shared library, linked by mkoctfile's compiler: mkoctfile links only
% files for Octave to load, which it names NAME.mex or NAME.oct.
function octave_link_library(root, objects, file, outdir)
  if ismac()
    flags = {'-dynamiclib', '-install_name', ['@rpath/' file]};
  else
    % Its exports versioned with the soname, as cmake/Library.cmake says why.
    flags = {'-shared', '-Wl,-Bsymbolic', ['-Wl,-soname,' file], '-Wl,--default-symver', ...
             ['-Wl,--version-script=' fullfile(root, 'cmake', 'library_exports.map')]};
  end
  command = sprintf('%s -o "%s"%s%s -pthread', mkoctfile('-p', 'CXX'), fullfile(outdir, file), ...
                    sprintf(' "%s"', objects{:}), sprintf(' "%s"', flags{:}));
  [status, text] = system(command);
  if status ~= 0
    error('build_kernels:link', 'build_kernels: linking %s failed:\n%s', file, text);
  end
end

function tools = matlab_tools(root)
  compiler = mex.getCompilerConfigurations('C++', 'Selected');
  if isempty(compiler)
    error('build_kernels:noCompiler', 'no C++ compiler is set up: run "mex -setup C++" first');
  end
  if ~isempty(strfind(compiler.ShortName, 'MSVC'))
    flags = {['COMPFLAGS=$COMPFLAGS /std:c++17 ' strjoin(exact_flags(root, 'EXACT_FLAGS_MSVC'))]};
    objectExt = '.obj';
  else
    flags = {['CXXFLAGS=$CXXFLAGS -std=c++17 ' strjoin(exact_flags(root, 'EXACT_FLAGS')) ...
              ' -fvisibility=hidden -fvisibility-inlines-hidden']};
    objectExt = '.o';
    if ispc()
      objectExt = '.obj';
    end
  end
  tools.extension = mexext();
  tools.compile = @(source, dir) matlab_compile(root, source, dir, flags, objectExt);
  tools.unload = @(name) clear(name);
  tools.shared = false;
  tools.link = @(objects, p, outdir) mex('-R2018a', objects{:}, '-lut', '-output', p.name, '-outdir', outdir);
end

function object = matlab_compile(root, source, dir, flags, objectExt)
  if ~exist(dir, 'dir')
    mkdir(dir);
  end
  [~, base] = fileparts(source);
  mex('-R2018a', '-c', flags{:}, ['-I' root], '-outdir', dir, fullfile(root, source));
  object = fullfile(dir, [base objectExt]);
end
