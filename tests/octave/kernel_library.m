function file = kernel_library(folder)
  % The kernels' library in folder, the one its kernel files link.
  found = dir(fullfile(folder, 'libmexkernels-*'));
  assert(numel(found) == 1, '%d kernel libraries in %s', numel(found), folder);
  file = fullfile(folder, found.name);
end
