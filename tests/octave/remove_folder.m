function remove_folder(folder)
  % Removes folder and all it holds, without asking.
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end
