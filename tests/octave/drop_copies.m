function drop_copies(copies)
  % Puts back what a test that runs a copy of the kernels' folder set: the thread settings
  % unset, the copy off the path and removed.
  unsetenv('MEXKERNELS_NUM_THREADS');
  unsetenv('MEXKERNELS_TEST_GRAIN');
  rmpath(copies);
  remove_folder(copies);
end
